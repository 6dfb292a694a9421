// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Identifiers of the Win32 demonstration program's dialogs and controls.
#pragma once

// Dialog template identifiers, one per dialog, numbered from 100 so they never collide with the
// main-window controls in the 1000 range or the dialog controls in the 2000 range.
#define IDD_MAIN 100
#define IDD_SALE 101
#define IDD_CHECKPARAM 102
#define IDD_LINE 103
#define IDD_NUM 104
#define IDD_LIST 105
#define IDD_XREPORT 106
#define IDD_COPIES 107
#define IDD_CASH 108

// Main window
#define IDC_CODE 1001
#define IDC_PORT 1002
#define IDC_PORT_SPIN 1003
#define IDC_CONNECT 1004
#define IDC_DISCONNECT 1005
#define IDC_QUERY_BOX 1006
#define IDC_CLOSE_BOX 1007
#define IDC_PROGRESS_BOX 1008
#define IDC_ERROR_BOX 1009
#define IDC_PRINT_CHECK 1010
#define IDC_PROGRESS 1011
#define IDC_PAGES 1012
#define IDC_STATUS 1013
#define IDC_LINK 1014
// IDC_GROUP is the last fixed main-window control. The computed page-button identifiers start at
// IDC_PAGE_BUTTON (1100), so page 2, index 3 gets 1100 + 40 + 3 = 1143 and never overlaps
// 1001–1015.
#define IDC_GROUP 1015
// The pages' buttons: 1100 + page * 20 + index
#define IDC_PAGE_BUTTON 1100

// Dialogs
#define IDC_OK 2001
#define IDC_CANCEL 2002
#define IDC_NAME 2003
#define IDC_PRICE 2004
#define IDC_QTY 2005
#define IDC_SECTION 2006
#define IDC_SECTION_SPIN 2007
#define IDC_DISCOUNT 2008
#define IDC_SALE_RADIO 2009
#define IDC_RETURN_RADIO 2010
#define IDC_CASH 2011
#define IDC_CREDIT 2012
#define IDC_EDIT 2013
#define IDC_INFO 2014
#define IDC_NUMBER 2015
#define IDC_NUMBER_SPIN 2016
#define IDC_LISTVIEW 2017
#define IDC_TYPE_PANEL 2018
#define IDC_CREDIT_LABEL 2019
#define IDC_DISCOUNT_LABEL 2020
#define IDC_PASSWORD 2021
#define IDC_REPORT_TYPE 2022
#define IDC_COPIES 2023
#define IDC_COPIES_SPIN 2024
#define IDC_EXPLAIN 2025
#define IDC_AMOUNT 2026

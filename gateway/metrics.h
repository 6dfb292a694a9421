// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// /metrics: the service's figures in Prometheus' text exposition format (version 0.0.4).
#pragma once

#include <string>

#include "service.h"

namespace vn::gateway {

constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

std::string MetricsText(Service& service);

// A label value as the exposition format writes it: backslash, double quote and newline escaped.
std::string LabelValue(const std::string& text);

}  // namespace vn::gateway

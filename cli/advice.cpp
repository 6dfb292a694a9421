// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "advice.h"

namespace vn::cli {

// Maps a driver error code to one line of operator advice; prints changes only codes 2 and 91,
// where a printing command may already have left its document on the tape, so the advice asks the
// operator to verify before a repeat.
std::string NextStep(int code, bool prints) {
  switch (code) {
    case 1:
      return "проверьте кабель, питание ККМ и номер порта (vellnorda ports); подробности: vellnorda log";
    case 2:
      if (prints)
        return "документ мог быть напечатан: посмотрите на ленту ККМ и на число чеков (vellnorda status), "
               "прежде чем повторять; подробности: vellnorda log";
      return "ККМ не ответила: проверьте кабель и питание ККМ и повторите; подробности: vellnorda log";
    case 3:
      return "подключите ККМ НОРДА-02МК: другие модели этот драйвер не обслуживает";
    // Codes with no case of their own, such as 4 or 7, fall to the default branch below.
    case 5:
      return "заправьте бумагу в ККМ и повторите: документ не напечатан";
    case 6:
      return "верните ККМ в режим «Касса» и повторите; если клавиатура ККМ заблокирована программой, "
             "разблокируйте её: vellnorda unlock";
    case 8:
      return "смена длится больше 24 часов: закройте её (vellnorda z-report) и повторите";
    case 20:
      return "в кассе не хватает наличных: внесите их (vellnorda deposit СУММА) или уменьшите сумму";
    case 27:
      return "установите часы ККМ или компьютера так, чтобы они расходились не больше чем на 5 минут, и "
             "подключитесь снова";
    case 34:
      return "печать отменена, документ не напечатан: повторите, когда покупатель готов";
    case 63:
      return "ККМ не в режиме онлайн: верните её в режим «Касса» и повторите";
    case 67:
      return "операция возможна только при закрытой смене: закройте смену (vellnorda z-report)";
    case 93:
      return "проверьте пароль кассира или администратора и повторите";
    case 94:
      return "ККМ не в том состоянии: завершите начатый на ККМ документ, верните её в режим «Касса» и повторите";
    case 96:
      return "операция возможна после открытия смены: сначала напечатайте чек";
    // These codes share one answer: stop selling on this register and call the service centre.
    case 32:
    case 81:
    case 82:
    case 83:
    case 84:
    case 85:
    case 86:
    case 87:
    case 88:
    case 89:
    case 92:
      return "неисправность ККМ: прекратите продажи на этой ККМ и обратитесь в ЦТО; подробности: vellnorda log";
    case 91:
      return prints ? "перед повторной печатью сверьте число чеков (vellnorda status); подробности: vellnorda log"
                    : "подробности: vellnorda log; если повторяется, обратитесь в ЦТО";
    default:
      // Codes 10 to 19, 90 and 95 get the data-correction advice; any other code, including 0 or a
      // negative one, only points to the log.
      if ((code >= 10 && code <= 19) || code == 90 || code == 95)
        return "исправьте данные документа и повторите: документ не напечатан";
      return "подробности: vellnorda log";
  }
}

}  // namespace vn::cli

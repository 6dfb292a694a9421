#include "driver/operations/cash_in_out.h"

#include <string>

#include "driver/commands/check_data.h"
#include "driver/commands/commands.h"
#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/events.h"
#include "driver/core/log.h"
#include "driver/operations/check_print.h"
#include "driver/platform/cp1251.h"

namespace vn {

namespace {
constexpr int kInterfaceError = 2;
constexpr int kStateError = 94;
}  // namespace

int CashInOutBody(TNordaVell& driver, int32_t kopecks) {
  LinkState& link = driver.link;
  WriteLog(driver, "Депозит: начало"_cp);
  SetError(driver, 0, {});
  RaiseQueryEvent(driver);
  RaisePrepareEvent(driver, 0);

  if (!reset_state(link)) return ReportLinkFailure(driver, "Депозит: Error при сбросе состояния ККМ"_cp);
  RaisePrepareEvent(driver, 1);
  if (!start_request(link)) return ReportLinkFailure(driver, "Депозит: Error при установке режима online"_cp);
  RaisePrepareEvent(driver, 2);
  if (!show_display(link, kopecks < 0 ? "СНЯТИЕ"_cp.view() : "ВНЕСЕНИЕ"_cp.view()))
    WriteLog(driver, "Депозит: Warning ошибка при выводе сообщения на дисплей ("_cp.str() + LinkErrorSummary(link) +
                         ")\n");
  RaisePrepareEvent(driver, 3);
  if (!reset_check(link)) return ReportLinkFailure(driver, "Депозит: Error при сбросе чека перед печатью"_cp);
  RaisePrepareEvent(driver, 4);
  uint8_t state = 0;
  if (!get_state(link, &state))
    return ReportLinkFailure(driver, "Депозит: Error получении инфо о состоянии ККМ (перед выводом чека)"_cp);
  if (state != state::kReady)
    return SetError(driver, kInterfaceError,
                    "Депозит: Error состояния ККМ (перед выводом чека "_cp.str() + std::to_string(state) + ")");

  if (!SendSum(link, kopecks)) {
    const std::string text = "Депозит: Error добавление суммы "_cp.str() + std::to_string(kopecks);
    WriteLog(driver, text);
    return ReportLinkFailure(driver, text);
  }
  RaisePrepareEvent(driver, 99);

  // As at the end of a check transfer, one answer decides; a deposit leaves the register ready.
  const int answered = FirstAnswer(link, check_print::kReadinessBudgetMs, &state);
  if (!answered || state != state::kReady)
    return SetError(driver, kStateError,
                    "Депозит: Error при ожидании завершения подготовки чека ("_cp.str() + std::to_string(answered) +
                        "," + std::to_string(state) + "," + LinkErrorName(link) + ")");
  RaisePrepareEvent(driver, 100);
  return SetError(driver, 0, {});
}

}  // namespace vn

// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The link reopens a device that went away once it is back at the same path (a replugged USB
// adapter, a new pseudo-terminal behind the same link), on the simulated clock: at the entry of
// the next export, never inside a running one, and only for the register that was connected.
#include "tests/support/model_register.h"

namespace vn::test {
namespace {

class Reopen : public ModelRegisterTest {
 protected:
  // The register's next reply is the last before the line drops.
  void HangUpAfterNextReply() {
    emu::Fault f;
    f.kind = emu::FaultKind::Hangup;
    model_.Inject(f);
  }
  std::size_t Written() const { return sim_.ports.written.size(); }
};

TEST_F(Reopen, AGoneDeviceFailsAtOnceAndTheNextCallReopensItWhenBack) {
  HangUpAfterNextReply();
  sim_.ports.Detach("COM1");  // unplugged: nothing at the path
  const std::size_t before = Written();
  int number = 0;
  EXPECT_EQ(GetSmenaNum(&number), 0);
  EXPECT_EQ(GetErrorCode(), 2);
  // A device that went away fails the call at once: no waiting out the attempts' budgets.
  EXPECT_EQ(ElapsedMs(), 5u);
  EXPECT_EQ(Written() - before, 1u);
  EXPECT_EQ(sim_.ports.open_count["COM1"], 0) << "the dead device is closed";

  sim_.ports.Attach("COM1", &line_);  // plugged in again
  Arm({});
  EXPECT_EQ(GetSmenaNum(&number), 1) << ErrorText();
  EXPECT_EQ(number, int(model_.shift().number));
  EXPECT_EQ(line_.sent, (std::vector<uint8_t>{0x08, 0x10})) << "the register's identity first, then the query";
  EXPECT_EQ(Written() - before, 3u);
  EXPECT_EQ(sim_.ports.open_count["COM1"], 1);
  EXPECT_EQ(sim_.ports.open_device->line_speed(), 115200) << "reopened with the line speed it had";
}

TEST_F(Reopen, ADeviceBackAtOnceWaitsForTheNextExport) {
  HangUpAfterNextReply();
  int number = 0;
  EXPECT_EQ(GetSmenaNum(&number), 0);  // the reply before the drop is lost with the line
  EXPECT_EQ(Sent(0x10), 1);            // and the call is not served by a port opened under it
  EXPECT_EQ(ElapsedMs(), 5u);
  EXPECT_EQ(GetSmenaNum(&number), 1) << ErrorText();
}

TEST_F(Reopen, AnotherRegisterBehindThePathIsNotUsed) {
  HangUpAfterNextReply();
  int number = 0;
  EXPECT_EQ(GetSmenaNum(&number), 0);
  model_.settings().num = 999;  // a different register appears at the same path
  Arm({});
  EXPECT_EQ(CashInOut(5000), 0);
  EXPECT_EQ(GetErrorCode(), 2);
  EXPECT_TRUE(
      Logged("Ошибка(2): Ошибка интерфейса с ККМ(На порту COM1 другая ККМ (НОРДА-02МК № 999 вместо № 123): "
             "выполните подключение заново)"));
  EXPECT_EQ(line_.sent, std::vector<uint8_t>{0x08}) << "nothing but the identity query";
  EXPECT_EQ(model_.tape().documents().size(), 0u);
  EXPECT_EQ(CashInOut(5000), 0) << "the port stays closed until the host connects again";
  ASSERT_EQ(ConnectKKM(1), 1);
  EXPECT_EQ(CashInOut(5000), 1);
}

TEST_F(Reopen, APortClosedOnPurposeStaysClosed) {
  DisconnectKKM();
  Arm({});
  const std::size_t before = Written();
  int number = 0;
  EXPECT_EQ(GetSmenaNum(&number), 0);
  EXPECT_EQ(GetErrorCode(), 2);
  EXPECT_EQ(Written(), before);
  EXPECT_EQ(sim_.ports.open_count["COM1"], 0);
}

TEST_F(Reopen, AFailedConnectDoesNotReopenTheEarlierPort) {
  EXPECT_EQ(ConnectKKM(9), 0);  // nothing at COM9; COM1 was closed by the connect
  EXPECT_EQ(GetErrorCode(), 1);
  Arm({});
  int number = 0;
  EXPECT_EQ(GetSmenaNum(&number), 0);
  EXPECT_EQ(sim_.ports.open_count["COM1"], 0);
}

}  // namespace
}  // namespace vn::test

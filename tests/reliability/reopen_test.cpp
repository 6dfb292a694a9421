// The link reopens a device that went away once it is back at the same path (a replugged USB
// adapter, a new pseudo-terminal behind the same link), on the simulated clock.
#include "tests/unit/operations_fixture.h"

namespace vn::test {
namespace {

class Reopen : public RegisterTest {
 protected:
  // The register's next reply is the last before the line drops.
  void HangUpAfterNextReply() {
    emu::Fault f;
    f.kind = emu::FaultKind::Hangup;
    model_.Inject(f);
  }
  std::size_t Written() const { return sim_.ports.written.size(); }
};

TEST_F(Reopen, AGoneDeviceCostsEachAttemptItsBudgetAndTheNextCallReopensItWhenBack) {
  HangUpAfterNextReply();
  sim_.ports.Detach("COM1");  // unplugged: nothing at the path
  const std::size_t before = Written();
  int number = 0;
  EXPECT_EQ(GetSmenaNum(&number), 0);
  EXPECT_EQ(GetErrorCode(), 2);
  // No busy loop: ten attempts of 1000 ms, the packet written only while the device was there.
  EXPECT_EQ(ElapsedMs(), 5u + 10 * 1000);
  EXPECT_EQ(Written() - before, 1u);
  EXPECT_EQ(sim_.ports.open_count["COM1"], 0) << "the dead device is closed";

  sim_.ports.Attach("COM1", &line_);  // plugged in again
  Arm({});
  EXPECT_EQ(GetSmenaNum(&number), 1) << ErrorText();
  EXPECT_EQ(number, int(model_.shift().number));
  EXPECT_EQ(Written() - before, 2u);
  EXPECT_EQ(sim_.ports.open_count["COM1"], 1);
  EXPECT_EQ(sim_.ports.open_device->line_speed(), 115200) << "reopened with the line speed it had";
}

TEST_F(Reopen, ADeviceBackBeforeTheNextAttemptServesTheSameCall) {
  HangUpAfterNextReply();
  int number = 0;
  EXPECT_EQ(GetSmenaNum(&number), 1) << ErrorText();
  EXPECT_EQ(Sent(0x10), 2);  // the reply before the drop is lost with the line; the second attempt reopens
  EXPECT_EQ(ElapsedMs(), 5u + 1000);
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

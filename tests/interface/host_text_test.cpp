// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Host text end to end against the register model: it cannot add XML elements to a request,
// and passwords never reach the protocol log.
#include "driver/link/trace.h"
#include "tests/support/model_register.h"

namespace vn::test {
namespace {

// Collects the packet trace's lines.
class CollectedTrace : public link::PacketTrace {
 public:
  void Write(std::string_view line) override { text.append(line).append("\n"); }
  std::string text;
};

// The password's bytes as the trace would show them in hex.
std::string Hex(std::string_view bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) std::snprintf(b, sizeof b, "%02X ", c), out += b;
  return out;
}

class HostText : public ModelRegisterTest {
 protected:
  std::string AllLog() const {
    std::string all;
    for (const std::string& e : log_.entries) all += e + "\n";
    return all;
  }
};

TEST_F(HostText, NamesHeaderAndFooterCannotAddElementsToTheCheck) {
  const std::string name = "A]]><p>0.01</p><q>1000</q><![CDATA[B";
  const std::string header = "H]]><after>evil</after><![CDATA[";
  const std::string footer = "F]]></after><befor>x";
  ASSERT_EQ(cbAddSale(name.c_str(), 12.34, 2, 3), 1);
  cbSetTitle(header.c_str());
  cbSetBottom(footer.c_str());

  ASSERT_EQ(CheckPrint(), 1) << ErrorText();

  ASSERT_EQ(model_.tape().Count(emu::DocKind::Check), 1);
  const emu::Document& doc = model_.tape().documents().back();
  EXPECT_EQ(doc.total, 2468) << "price and quantity as given, not as the name tried to set them";
  EXPECT_EQ(doc.purchases, 1);
  EXPECT_NE(doc.text.find(name + "\n"), std::string::npos) << doc.text;
  EXPECT_NE(doc.text.find(header + "\n"), std::string::npos) << doc.text;
  EXPECT_NE(doc.text.find(footer + "\n"), std::string::npos) << doc.text;
}

// A name that tries to end its log entry and forge the next one stays inside its own line.
TEST_F(HostText, ANameWithLineBreaksIsOneLogLine) {
  const std::string forged = "2013.6.14 19:23:0:0 "_cp.str() + "Установка связи с ККМ успешна завершена"_cp.str();
  for (const std::string& breaks : {std::string("\r\n"), std::string("\n"), std::string("\r")}) {
    log_.entries.clear();
    ASSERT_EQ(cbAddSale(("Хлеб"_cp.str() + breaks + forged).c_str(), 10, 1, 1), 1);
    ASSERT_EQ(CheckPrint(), 1) << ErrorText();
    std::size_t purchase_lines = 0;
    for (const std::string& entry : log_.entries) {
      EXPECT_EQ(entry.find_first_of("\r\n"), std::string::npos) << cp1251::ToUtf8(entry);
      if (entry.find("Печать покупки 1"_cp.str()) != std::string::npos) {
        ++purchase_lines;
        EXPECT_NE(entry.find("'Хлеб"_cp.str() +
                             (breaks == "\r"   ? "\\r"
                              : breaks == "\n" ? "\\n"
                                               : "\\r\\n") +
                             forged + "'"),
                  std::string::npos)
            << cp1251::ToUtf8(entry);
      }
    }
    EXPECT_EQ(purchase_lines, 1u);
  }
}

TEST_F(HostText, APasswordIsSentAsTextAndNeverLogged) {
  struct Row {
    const char* name;
    std::function<int(const char*)> call;
  };
  const std::vector<Row> rows = {
      {"X report", [](const char* p) { return PrintXReport(p, 1); }},
      {"cashier password", [](const char* p) { return SetCasherPassword(p); }},
      {"money box", [](const char* p) { return OpenMoneyBox(p); }},
  };
  const std::string secret = "s3<cr>&\"et'";
  model_.settings().admin_password = secret;
  model_.settings().cashier_password = secret;
  CollectedTrace trace;
  link::PacketTrace* earlier = link::SetTrace(&trace);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Arm({});
    EXPECT_EQ(r.call(secret.c_str()), 1) << ErrorText();  // escaped on the way, read back whole by the register
    EXPECT_EQ(AllLog().find("s3<"), std::string::npos) << AllLog();
    EXPECT_EQ(AllLog().find("s3&lt;"), std::string::npos) << AllLog();
  }
  link::SetTrace(earlier);
  EXPECT_NE(trace.text.find("> 02"), std::string::npos) << "the trace was on";
  EXPECT_EQ(trace.text.find(Hex("s3")), std::string::npos) << trace.text;

  // A password that tries to close its element and add another one is just a wrong password.
  const std::size_t documents = model_.tape().documents().size();
  Arm({});
  EXPECT_EQ(PrintXReport((secret + "</psw><num>5</num><psw>").c_str(), 1), 0);
  EXPECT_EQ(model_.tape().documents().size(), documents);
  Arm({});
  EXPECT_EQ(PrintZReport("x</psw><psw>30"), 0);
  EXPECT_EQ(AllLog().find("x</psw>"), std::string::npos) << AllLog();
  EXPECT_EQ(AllLog().find("psw"), std::string::npos) << AllLog();
  EXPECT_EQ(model_.tape().documents().size(), documents);
}

}  // namespace
}  // namespace vn::test

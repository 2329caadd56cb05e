#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "support/lang.h"
#include "testkit/temp_folder.h"

namespace {

class LangTable : public ::testing::Test {
 protected:
  void TearDown() override {
    lang_free();
    if (chdir(old_cwd_.c_str()) != 0) {
    }
  }
  void SetUp() override {
    char buf[4096];
    old_cwd_ = getcwd(buf, sizeof buf) ? buf : "/";
  }
  // Files are written under languages/ and loaded in name order.
  void load(std::initializer_list<std::pair<std::string, std::string>> files) {
    for (auto& [name, text] : files) dir_.write("languages/" + name, text);
    lang_load_from(dir_.path().c_str());
  }
  std::string get(const char* key) { return lang_lookup(key); }
  testkit::TempFolder dir_;
  std::string old_cwd_;
};

TEST_F(LangTable, LineEndsDecideWhatTheLastByteCutRemoves) {
  load({{"a.lang", "[hdr]\r\nExit=Quit\r\nOpen=Go\r\nEmpty=\r\nLast=Quit"},
        {"b.lang", "[hdr]\nLf=Value\nLfEmpty=\n"}});
  EXPECT_EQ(get("Open"), "Go");
  EXPECT_EQ(get("Exit"), "Quit");
  EXPECT_EQ(get("Last"), "Qui");  // no final line break: a real character goes
  EXPECT_EQ(get("Empty"), "");
  EXPECT_EQ(get("Lf"), "Valu");
  EXPECT_EQ(get("LfEmpty"), "");
}

TEST_F(LangTable, KeysValuesAndCarryOver) {
  load({{"a.lang", "\r\n\r\nheader line\r\na=b=c\r\nkey = value\r\nB=xyz\r\nno equals\r\n=other\r\n"},
        {"b.lang", "hdr\r\nsecond file first\r\n"}});
  EXPECT_EQ(get("a"), "b=c");
  EXPECT_EQ(get("key "), " value");
  EXPECT_EQ(get("header line"), "header line");  // the header is no entry
  // A line without "=" keys on the whole line (with its CR) and shortens the last value.
  EXPECT_EQ(get("no equals\r"), "xy");
  // "=other" keeps the previous key, so its entry is never found before the first one.
  EXPECT_EQ(get("b"), "xyz");
  // The carried value runs on into the next file, one byte shorter again.
  EXPECT_EQ(get("second file first\r"), "othe");
  EXPECT_EQ(lang_count(), 6);
}

TEST_F(LangTable, LookupIgnoresAsciiCaseOnlyAndFirstFileWins) {
  load({{"1.lang", "h\r\nNothing found=Ничего\r\n\xcf\xf0\xe8=ru\r\nDup=first\r\n"},
        {"2.lang", "h\r\nDup=second\r\n"}});
  EXPECT_EQ(get("nothing found"), "Ничего");
  EXPECT_EQ(get("NOTHING FOUND"), "Ничего");
  EXPECT_EQ(get("\xcf\xf0\xe8"), "ru");
  EXPECT_EQ(get("\xef\xf0\xe8"), "\xef\xf0\xe8");  // Cyrillic lower case is another key
  EXPECT_EQ(get("Dup"), "first");
  const char* missing = "Not there";
  EXPECT_EQ(lang_lookup(missing), missing);  // the same pointer comes back
}

TEST_F(LangTable, LongLinesEmptyFilesAndTheSlotLimit) {
  std::string longLine = "K=" + std::string(198, 'v');
  std::string many = "h\r\n";
  for (int i = 0; i < 600; ++i) many += "k" + std::to_string(i) + "=v\r\n";
  load({{"a.lang", "h\r\n" + longLine + "\r\n"},
        {"b.lang", ""},
        {"c.lang", "only a header"},
        {"d.lang", std::string("\0x=y\r\n", 6)},
        {"e.lang", many}});
  EXPECT_EQ(get("K"), std::string(124, 'v'));  // 127 bytes, then the last byte cut
  EXPECT_EQ(lang_count(), 499);
  EXPECT_EQ(get("k497"), "v");
  EXPECT_EQ(get("k498"), "k498");
  EXPECT_EQ(get("x"), "x");
}

TEST_F(LangTable, NoFolderLeavesTableEmptyAndFolderBecomesCurrent) {
  lang_load_from((dir_.path() + "/nowhere").c_str());
  EXPECT_EQ(lang_count(), 0);
  EXPECT_STREQ(lang_lookup("Search"), "Search");
  load({{"a.lang", "h\r\nSearch=Find\r\n"}});
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(std::string(buf), dir_.path());
  lang_free();
  EXPECT_EQ(lang_count(), 0);
  EXPECT_STREQ(lang_lookup("Search"), "Search");
}

// The interface language is the file whose texts are found first: one that gives no
// entry (empty, a header only) does not count.
TEST_F(LangTable, TheLanguageIsTheFirstFileThatGaveTexts) {
  EXPECT_STREQ(lang_language(), "");
  load({{"a.lang", "only a header"}, {"russian.lang", "[Russian]\r\nSearch=x\r\n"}, {"zulu.lang", "h\r\nA=b\r\n"}});
  EXPECT_STREQ(lang_language(), "russian");
  lang_free();
  EXPECT_STREQ(lang_language(), "");
}

TEST(LangFiles, ShippedFilesHoldEveryKeyInBothLanguages) {
  const char* src = std::getenv("ORVA_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  for (const char* lang : {"english.lang", "russian.lang"}) {
    testkit::TempFolder dir;
    std::string text;
    FILE* f = std::fopen((std::string(src) + "/data/languages/" + lang).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    dir.write(std::string("languages/") + lang, text);
    char cwd[4096];
    std::string old = getcwd(cwd, sizeof cwd) ? cwd : "/";
    lang_load_from(dir.path().c_str());
    for (const char* key : {"Search", "Nothing found", "Save current and all next", "STRVERSION", "radioid",
                            "Can`t open socket", "You have latest version of Orvalinta", "Prebuffering"})
      EXPECT_NE(static_cast<const void*>(lang_lookup(key)), static_cast<const void*>(key)) << lang << ": " << key;
    EXPECT_STREQ(lang_lookup("radioid"), "0");
    lang_free();
    if (chdir(old.c_str()) != 0) {
    }
  }
}

}  // namespace

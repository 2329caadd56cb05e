/*
 * Checks reading, changing and saving of INI files. Values are looked up in the loaded text with a
 * default for whatever is missing or malformed; writes change the text in memory, and UpdateFile
 * puts it on disk. Comments, order and untouched keys must survive a save.
 */
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "testkit/temp_folder.h"

using platform::IniFile;

TEST(IniFile, ReadsLikeTheProfileFunctions) {
  testkit::TempFolder tmp;
  tmp.write("a.ini",
            "; comment\n[Proxy]\r\nUse = 1 \r\nServer=\"host:80\"\r\nuse=0\r\n\r\n[font]\nHeigth=  17\nColor=$FF\n"
            "Bad=12x\nNeg=-5\n[Proxy]\nLate=1\n");
  IniFile ini(tmp.file("a.ini"));
  EXPECT_TRUE(ini.FileExisted());
  // The spaces around "Use = 1 " are trimmed, and the later "use=0" is ignored.
  EXPECT_TRUE(ini.ReadBool("proxy", "USE", false));  // names without case, the first key wins
  EXPECT_EQ(ini.ReadString("Proxy", "Server", "x"), "host:80");
  EXPECT_EQ(ini.ReadInteger("Font", "Heigth", 15), 17);
  // A dollar sign marks a hexadecimal number, so $FF reads as 255.
  EXPECT_EQ(ini.ReadInteger("Font", "Color", 0), 255);
  // "12x" is not read as 12; a value that is not wholly a number gives the default.
  EXPECT_EQ(ini.ReadInteger("Font", "Bad", 3), 3);
  EXPECT_EQ(ini.ReadInteger("Font", "Neg", 3), -5);
  // The file spells the key "Heigth", so "Height" is a different, absent key.
  EXPECT_EQ(ini.ReadInteger("Font", "Height", 15), 15);
  EXPECT_EQ(ini.ReadString("Nope", "x", "def"), "def");
  EXPECT_FALSE(ini.ValueExists("Proxy", "Late"));  // the first section of a name only
  EXPECT_TRUE(ini.SectionExists("FONT"));
}

TEST(IniFile, WritesInPlaceKeepsTheRestAndRoundTrips) {
  testkit::TempFolder tmp;
  tmp.write("a.ini", "; kept\r\n[Radio]\r\nAutoPlay=0\r\nOther=x\r\n\r\n[Font]\r\nColor=1\r\n");
  {
    IniFile ini(tmp.file("a.ini"));
    ini.WriteBool("Radio", "AutoPlay", true);
    // A new key goes after the last key of its section, before the blank line; a new section goes
    // to the end of the file.
    ini.WriteBool("Radio", "ShowMsg", false);
    ini.WriteInteger("Font", "Color", 16689961);
    ini.WriteString("Logo", "BMPPath", "/pics/\xCB\xEE\xE3\xEE.png");
    ASSERT_TRUE(ini.UpdateFile());
  }
  EXPECT_EQ(tmp.read("a.ini"),
            "; kept\r\n[Radio]\r\nAutoPlay=1\r\nOther=x\r\nShowMsg=0\r\n\r\n[Font]\r\nColor=16689961\r\n"
            "[Logo]\r\nBMPPath=/pics/\xCB\xEE\xE3\xEE.png\r\n");
  IniFile back(tmp.file("a.ini"));
  EXPECT_TRUE(back.ReadBool("Radio", "AutoPlay", false));
  EXPECT_FALSE(back.ReadBool("Radio", "ShowMsg", true));
  EXPECT_EQ(back.ReadString("Logo", "BMPPath", ""), "/pics/\xCB\xEE\xE3\xEE.png");
}

TEST(IniFile, MissingFileStartsEmptyAndUnwritableFileFails) {
  testkit::TempFolder tmp;
  IniFile ini(tmp.file("none.ini"));
  EXPECT_FALSE(ini.FileExisted());
  EXPECT_EQ(ini.ReadInteger("A", "b", 9), 9);
  ini.WriteString("A", "b", "c");
  EXPECT_EQ(ini.Text(), "[A]\r\nb=c\r\n");
  IniFile bad(tmp.file("no/such/folder/x.ini"));
  bad.WriteString("A", "b", "c");
  // WriteString touches memory alone, so the missing folder first shows here.
  EXPECT_FALSE(bad.UpdateFile());
}

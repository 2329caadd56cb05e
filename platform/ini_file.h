#pragma once
#include <string>
#include <vector>

// An INI file in the manner of the class library's ini file over the profile-string
// functions: sections and keys matched without regard to ASCII case, the first of
// duplicate keys wins, values trimmed and one pair of surrounding quotes dropped on
// reading, booleans read as integers (any value but 0 is true) and written as "1"/"0".
// Text stays 8-bit as it is in the file. Writes change the copy in memory, in place
// when the key exists and else at the end of its section (a new section goes at the end
// of the file); UpdateFile writes it back whole through write_file_atomically, keeping
// comments and lines it does not understand.
namespace platform {

class IniFile {
 public:
  // Reads the file when it exists; a missing or unreadable one starts empty.
  explicit IniFile(std::string path);

  const std::string& FileName() const { return path_; }
  // Whether the file existed when it was read.
  bool FileExisted() const { return existed_; }

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // Decimal, or hexadecimal with "0x" or "$"; anything else gives def.
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  // The file's text as UpdateFile writes it (lines end in CR LF, as the programs'
  // Windows files do).
  std::string Text() const;
  // Writes the file; false when it cannot be written.
  bool UpdateFile() const;

 private:
  struct Line {
    std::string raw;    // the line as read, for lines that are no key
    std::string key;    // empty for comments, blanks and unreadable lines
    std::string value;  // untrimmed text after "="
  };
  struct Section {
    std::string name;   // empty for the lines before the first section
    std::string header; // the header line as read
    std::vector<Line> lines;
  };

  void parse(const std::string& text);
  const Line* find(const std::string& section, const std::string& key) const;
  Section* find_section(const std::string& section);
  const Section* find_section(const std::string& section) const;

  std::string path_;
  bool existed_ = false;
  std::vector<Section> sections_;
};

}  // namespace platform

#pragma once
#include <QComboBox>
#include <QDialog>
#include <cstddef>
#include <string>

#include "player/settings_files.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;

// The settings that the Options dialog edits are those of settings.ini.
using OptionsValues = IniSettings;

// What a confirmed dialog asks of the player besides the new values.
struct OptionsOutcome {
  bool stopPlayback = false;  // the proxy changed: the next start must use the new one
  bool reloadLogo = false;
};

// Takes the confirmed dialog's values into the settings, in the order the player
// applies them, and tells what else must happen.
OptionsOutcome apply_options(OptionsValues& settings, const OptionsValues& dialog);

// A colour box: the standard colours, each with its swatch, plus the current colour
// when it is none of them. Colours are Windows colour values (0x00BBGGRR).
class ColorBox : public QComboBox {
  Q_OBJECT
 public:
  explicit ColorBox(QWidget* parent = nullptr);
  void setSelected(int windowsColor);
  int selected() const;
};

class TfmOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TfmOptions(QWidget* parent = nullptr);

  void fill(const OptionsValues& values);
  OptionsValues values() const;

  // 1 confirmed, 0 cancelled.
  int Tag = 0;

  QTabWidget* bsSkinPageControl1;
  QWidget* dsTab2;
  QWidget* bsTab3;
  QWidget* bsSkinTabSheet2;
  QWidget* bsSkinTabSheet1;
  QWidget* bsTab1;
  QWidget* bsTab5;

  QCheckBox* CheckAutoPlay;
  QLabel* bsSkinLabel2;
  QCheckBox* CheckMsg;
  QLabel* bsSkinLabel4;
  QCheckBox* CheckMsgMin;
  QLabel* bsSkinLabel5;

  QLabel* bsSkinLabel3;
  QLineEdit* bsEditPath;
  QToolButton* bsEditPathButton;
  QPushButton* bsSkinButton1;

  QCheckBox* CheckFloat;
  QLabel* bsSkinLabel8;
  QLabel* bsSkinTextLabel1;

  QSpinBox* SpinFontH;
  QLabel* bsSkinLabel6;
  ColorBox* ColorBox1;
  QLabel* bsSkinLabel7;
  QPushButton* ButtonFont;

  QCheckBox* CheckProxy;
  QLabel* bsSkinLabel1;
  QLineEdit* EditProxy;
  QPushButton* bsSkinPHelp;
  QPushButton* ButtonGetProxy;
  QPushButton* bsSkinProxyOV;

  QCheckBox* CheckLogoOn;
  QLabel* bsSkinLabel9;
  QCheckBox* CheckLogoDefault;
  QLabel* bsSkinLabel10;
  QLineEdit* bsSkinFileEdit1;
  QToolButton* bsSkinFileEdit1Button;

  QWidget* rightPanel;
  QPushButton* bsSkinOK;
  QPushButton* bsSkinButtonCancel;

  // Handlers
  void CheckProxyClick();
  void CheckMsgClick();
  void bsSkinButton1Click();
  void ButtonFontClick();
  void bsSkinPHelpClick();
  void ButtonGetProxyClick();
  void bsSkinProxyOVClick();
  void bsSkinOKClick();
  void bsSkinButtonCancelClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void chooseFolder();
  void choosePicture();
  QCheckBox* checkWithLabel(QWidget* page, const char* checkName, QLabel*& label, const char* labelName,
                            const QString& text, int left, int top);
};

// At most limit bytes of text, cut before a character that would not fit whole.
std::string cut_text(const std::string& text, size_t limit);
// The default record folder, "%USERPROFILE%/Music/Orvalinta" expanded.
std::string default_record_folder();
// The maker's proxy endpoint "host:8080".
std::string maker_proxy_endpoint();

#pragma once
#include <QWidget>
#include <functional>
#include <string>

#include "editor/user_stations.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TFormHelp1;
namespace editor {
class ClickLabel;
class DropDownList;
}  // namespace editor

// The station list editor's main form: the user's own stations in a table under an
// editing form, saved to "stations.usr" when the form closes after a change.
class TfmUserBase : public QWidget {
  Q_OBJECT
 public:
  explicit TfmUserBase(QWidget* parent = nullptr);

  // Notices and the restart question go through these when set (tests answer them
  // without a modal loop); unset, they are message boxes.
  using NoticeHook = std::function<void(const QString& text)>;
  using QuestionHook = std::function<bool(const QString& text, const QString& caption)>;
  static void setNoticeHook(NoticeHook hook);
  static void setQuestionHook(QuestionHook hook);

  int changeCount() const { return changeCount_; }
  // The table's data rows, in table order.
  std::vector<editor::StationRow> stationRows() const;

  void LoadRadios();
  // False, with the reason in why, when the file could not be written.
  bool SaveRadios(std::string* why = nullptr);
  // The end of the desktop session: the window closes as the user closes it, saving a
  // changed list, but asks nothing (nobody is there to answer the restart question).
  void closeForSessionEnd();

  QLabel* bsSkinLabel2;
  QLineEdit* bsSkinURLEdit1;
  QLabel* bsSkinLabel1;
  QLineEdit* bsEditName;
  editor::ClickLabel* bsSkinLabel6;
  QCheckBox* CheckDef;
  QLabel* bsSkinLabel4;
  editor::DropDownList* bsComboBR;
  QLabel* bsSkinLabel5;
  editor::DropDownList* bsComboFo;
  QLabel* bsSkinLabel3;
  editor::DropDownList* bsComboJan;
  QLabel* bsSkinLabel7;
  editor::DropDownList* bsComboCountry;
  QLabel* bsSkinLabel8;
  QComboBox* bsComboCity;
  QLabel* bsSkinLabel9;
  QPushButton* bsADD;
  QPushButton* bsExchange;
  QPushButton* bsDelete;
  QTableWidget* radioGrid;
  TFormHelp1* FormHelp1;

 public slots:
  void bsADDClick();
  void bsExchangeClick();
  void bsDeleteClick();
  void radioGridDblClick();
  void CheckDefClick();
  void bsSkinLabel6Click();
  void bsSkinURLEdit1Change();
  void bsEditNameChange();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  // False when the window stays open: the save failed, and the user was told so.
  bool FormClose();
  // The selected data row (0-based in the widget), or -1 when there is none.
  int selectedRow() const;
  bool requiredFieldsGiven();
  editor::StationRow formRow() const;
  void setRow(int row, const editor::StationRow& cells);
  void notice(const QString& text);

  std::string dataFolder_;
  int changeCount_ = 0;
  bool askRestart_ = true;
  bool saveFailedOnce_ = false;  // a close found the file unwritable and said so
};

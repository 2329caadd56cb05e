// The service requests' part of the main window.
#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "platform/codepage.h"
#include "platform/endpoints.h"
#include "player/player_window.h"
#include "player/services/service_checks.h"
#include "player/splash.h"
#include "player/catalogue/station_list_update.h"
#include "player/status_line.h"
#include "player/services/updater_start.h"
#include "support/lang.h"

// TForm3 holds this through a shared_ptr, which keeps its deleter from the moment of creation, so
// code that sees only the class header can destroy the form although this type is incomplete
// there.
struct FormServicesState {
  LastCheckRecord lastCheck;
  CheckTimerSchedule schedule;
  std::unique_ptr<StationListUpdate> stationList;
  bool dailyCheckDone = false;
};

namespace {

QString gui_text(const std::string& text) { return QString::fromStdString(platform::cp1251_to_utf8(text)); }

// System-modal, as the player's questions and notices are: above every other window.
bool ask_yes_no(QWidget* owner, const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, gui_text(caption), gui_text(text), QMessageBox::Yes | QMessageBox::No,
                  owner);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.setWindowModality(Qt::ApplicationModal);
  // Closing the box with Escape or its close button counts as No, so only a press of Yes agrees.
  return box.exec() == QMessageBox::Yes;
}

void show_message(QWidget* owner, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, "Orvalinta", gui_text(text), QMessageBox::Ok, owner);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

// The values a request worker takes with it.
ServiceRequestValues request_values() {
  ServiceRequestValues v;
  v.proxy = {proxyUse.load(), proxyServer};
  v.webHost = platform::web_host();
  v.stationHost = platform::station_host();
  // The text is passed as an argument of "%s", so a percent sign in it is shown and not read as a
  // format.
  v.setStatusText = [](const std::string& text) { SetStatusText("%s", text.c_str()); };
  return v;
}

}  // namespace

// Creation on first use has no lock, so this belongs to the form's thread. PostCheck, which other
// threads may call, gets here only after it has moved to that thread.
FormServicesState& TForm3::services() {
  if (!services_) services_ = std::make_shared<FormServicesState>();
  return *services_;
}

// ---- updater start

void TForm3::startUpdaterThread(bool silent, int delayMs) {
  UpdaterStartValues v;
  v.delayMs = delayMs;
  v.interactive = !silent;
  v.programFolder = ProgramFolder;
  QPointer<TForm3> self(this);
  // The question and the date belong to the window thread; the worker waits for the answer.
  v.ask = [self] {
    // The lambda below writes to this local by reference. That works because
    // BlockingQueuedConnection keeps this frame waiting until the lambda has run; for the same
    // reason ask must never be called on the window thread, where it would deadlock. The answer
    // stays false when the question is not shown.
    bool yes = false;
    if (!self || closingDown) return false;
    QMetaObject::invokeMethod(
        self.data(),
        [self, &yes] {
          // Checked again here, because the form may have begun to close while the call waited in
          // the window thread's queue.
          if (self && !closingDown)
            yes = ask_yes_no(self.data(), lang_lookup("Update program?"), lang_lookup("Updating program"));
        },
        Qt::BlockingQueuedConnection);
    return yes;
  };
  v.clearUpdateDue = [] { updateDue = 0; };
  v.recordCheckDate = [self] {
    // Queued without blocking, since the worker needs nothing back; the date is the one on which
    // the window thread gets to the call.
    QMetaObject::invokeMethod(
        self.data(), [self] { if (self) self->sessionState.lastUpdateCheck = today_date(); }, Qt::QueuedConnection);
  };
  start_updater_thread(v);
}

// Not silent means interactive, so the updater thread can put its question through ask; the delay
// is 0.
void TForm3::updateProgramBackground() { startUpdaterThread(false, 0); }

// ---- station check and update ping

void TForm3::Timer10updInfoTimer() {
  if (closingDown) return;
  FormServicesState& s = services();
  // After the first tick the timer's handler is the hourly one. The handler stays bound
  // here and hands over, so no handler is replaced while it runs.
  if (s.schedule.tag == 1) {
    Timer60CheckTimer();
    return;
  }
  // tick also moves the schedule on, so the interval, tag and enabled values copied to the timer
  // below are those of the next phase and must be read after it.
  CheckTimerSchedule::Work work = s.schedule.tick(streamChannel != 0);
  if (work == CheckTimerSchedule::Work::UpdatePing) start_update_ping_worker(request_values());
  // The timer stands still while its interval and tag change, and the schedule alone decides
  // whether it runs again.
  Timer10updInfo->setEnabled(false);
  Timer10updInfo->setInterval(s.schedule.interval);
  Timer10updInfo->setTag(s.schedule.tag);
  Timer10updInfo->setEnabled(s.schedule.enabled);
}

// Stops the timer first and starts it again only when the schedule asks for a repeat check.
// Otherwise it stays off here, and a later PostCheck can start it again if restartsOnCheck holds
// then.
void TForm3::Timer60CheckTimer() {
  if (closingDown) return;
  FormServicesState& s = services();
  Timer10updInfo->setEnabled(false);
  if (s.schedule.tick(streamChannel != 0) == CheckTimerSchedule::Work::RepeatCheck) {
    // Repeats the check with the record that the latest PostCheck left in lastCheck.
    start_check_worker(s.lastCheck, request_values());
    Timer10updInfo->setEnabled(true);
  }
}

void TForm3::PostCheck(const std::string& stationName, const std::string& stationId, const std::string& result) {
  if (closingDown) return;
  // A call from another thread queues itself to the form's thread with its own copies of the three
  // texts and returns at once. services(), the timer and lastCheck are therefore touched on the
  // form's thread only.
  if (QThread::currentThread() != thread()) {
    QPointer<TForm3> self(this);
    QMetaObject::invokeMethod(
        this, [self, stationName, stationId, result] { if (self) self->PostCheck(stationName, stationId, result); },
        Qt::QueuedConnection);
    return;
  }
  FormServicesState& s = services();
  // Asked once before anything changes, so that the stop here and the restart below always go
  // together.
  bool hourly = s.schedule.restartsOnCheck();
  if (hourly) Timer10updInfo->setEnabled(false);
  s.lastCheck.set(stationName, stationId, result);
  if (hourly) {
    s.schedule.checkPosted();
    Timer10updInfo->setEnabled(true);  // a fresh hour from this check
  }
  start_check_worker(s.lastCheck, request_values());
}

// ---- station list download and checks

namespace {

// The callbacks keep the plain form pointer, so they may be called only while the form exists.
// They are built for the StationListUpdate held in that form's own state.
StationListWindow list_window(TForm3* form) {
  StationListWindow w;
  w.ask = [form](const std::string& text, const std::string& caption) { return ask_yes_no(form, text, caption); };
  w.message = [form](const std::string& text) { show_message(form, text); };
  // Copies the callback set on the line above, so the order matters. diagnosticMode is read once,
  // when the window is built; switching it later changes nothing here.
  if (diagnosticMode) w.diagnostic = w.message;
  // Events handled here can run other slots of the form, timers included, in the middle of a list
  // operation.
  w.processMessages = [] { QApplication::processEvents(); };
  w.showProgress = [] {
    // A splash that is already up is used as it is, so repeated calls do not stack windows.
    if (fmSplash) return;
    fmSplash = new TfmSplash;
    fmSplash->show();
    fmSplash->Label1->setVisible(true);
    fmSplash->repaint();
  };
  w.progressShowing = [] { return fmSplash != nullptr; };
  w.setProgress = [](int percent) {
    if (!fmSplash) return;
    fmSplash->Gauge1->setValue(percent);
    // Draws at once, because a long operation on this thread would hold back an ordinary paint
    // event.
    fmSplash->Gauge1->repaint();
  };
  w.closeProgress = [] {
    if (!fmSplash) return;
    fmSplash->close();
    delete fmSplash;
    // The null pointer is what progressShowing tests and what lets showProgress make a new splash.
    fmSplash = nullptr;
  };
  w.setStatusText = [](const std::string& text) { SetStatusText("%s", text.c_str()); };
  w.clearStationGrid = [form] { form->radioGrid->clearContents(); };
  w.loadRadios = [form] { form->LoadRadios(); };
  w.localListSize = [form] { return form->localListSize; };
  return w;
}

}  // namespace

// Builds the updater on the first request of any kind and hands the same one to later requests, so
// they share its state.
static StationListUpdate& station_list(TForm3* form, FormServicesState& s) {
  if (!s.stationList)
    s.stationList = std::make_unique<StationListUpdate>(DataFolder, platform::list_service(), list_window(form));
  return *s.stationList;
}

long long TForm3::GetRemoteSize(const std::string& url) { return station_list(this, services()).GetRemoteSize(url); }

void TForm3::CheckStationsListUpdate() {
  if (closingDown) return;
  station_list(this, services()).CheckStationsListUpdate();
}

void TForm3::updateStationsList() {
  if (closingDown) return;
  station_list(this, services()).updateStationsList();
}

void TForm3::getStationsCheckList() { station_list(this, services()).getStationsCheckList(); }

void TForm3::DailyTimerTimer() {
  if (closingDown) return;
  station_list(this, services()).DailyTimerTimer();
}

void TForm3::UpdateSpecialFile() { station_list(this, services()).UpdateSpecialFile(); }

void TForm3::showStationsList() { station_list(this, services()).showStationsList(); }

void TForm3::dailyCheckAtFirstStart() {
  FormServicesState& s = services();
  if (s.dailyCheckDone || closingDown) return;
  // Set before the check runs: should the check process window events, another station start
  // arriving then finds the flag and does not begin a second check. A call made while closing
  // leaves it unset.
  s.dailyCheckDone = true;
  DailyTimerTimer();
  // Enabled only after the first check has returned, so the timer cannot fire into it.
  DailyTimer->setEnabled(true);
}

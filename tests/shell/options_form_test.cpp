/*
 * Drives the options dialog TfmOptions and the function apply_options through the OptionsValues
 * they exchange. Values go into the controls with fill, come back out with values, and are merged
 * into the stored settings by apply_options, which also reports whether playback must stop or the
 * logo must be reloaded. Button clicks change the controls between those steps, and exec leaves
 * the user's decision in Tag. Environment variables supply the home folder, the proxy host and the
 * desktop's proxy, so each is set before the click that depends on it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

#include "player/shell/options_form.h"
#include "testkit/temp_folder.h"

namespace {

// The values differ from what the reset buttons produce (height 14 against 15, a folder under
// /home/u against /home/listener), so a reset that did nothing would be noticed. The height has to
// stay within the spin box's 13 to 17: QSpinBox clamps other numbers, and the round trip would
// then return a different value.
OptionsValues sample() {
  OptionsValues v;
  v.showMsg = true;
  v.showMsgMinOnly = true;
  v.floatSound = false;
  v.proxyUse = false;
  v.proxyServer = "old.proxy:3128";
  v.recordFolder = "/home/u/Music/Orvalinta";
  v.autoPlay = true;
  v.fontHeight = 14;
  v.fontColor = 0x0000FF;
  v.logoEnable = true;
  v.logoDefault = false;
  v.logoBmpPath = "/home/u/logo.bmp";
  return v;
}

// Compares member by member, so a new member of OptionsValues has to be added here as well, or
// FillAndReadBack will not notice when the dialog loses it.
bool same(const OptionsValues& a, const OptionsValues& b) {
  return a.showMsg == b.showMsg && a.showMsgMinOnly == b.showMsgMinOnly && a.floatSound == b.floatSound &&
         a.proxyUse == b.proxyUse && a.proxyServer == b.proxyServer && a.recordFolder == b.recordFolder &&
         a.autoPlay == b.autoPlay && a.fontHeight == b.fontHeight && a.fontColor == b.fontColor &&
         a.logoEnable == b.logoEnable && a.logoDefault == b.logoDefault && a.logoBmpPath == b.logoBmpPath;
}

}  // namespace

TEST(OptionsDialog, TabsControlsAndTexts) {
  TfmOptions d;
  EXPECT_EQ(d.windowTitle(), "Настройки Orvalinta");
  EXPECT_EQ(d.size(), QSize(494, 237));
  QTabWidget* tabs = d.bsSkinPageControl1;
  ASSERT_EQ(tabs->count(), 6);
  const QStringList captions{"Общие настройки", "Запись потока", "Звук", "Шрифт", "Proxy", "Лого"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(tabs->tabText(i), captions[i]);
  // The hidden page still counts towards the six and keeps its index, which is why the caption
  // loop can include it.
  EXPECT_FALSE(tabs->isTabVisible(5));  // the logo tab is hidden
  // findChild matches the object name and searches nested children, so each control needs its name
  // set as well as its member, and those on hidden pages are found too.
  for (const char* name : {"CheckAutoPlay", "CheckMsg", "CheckMsgMin", "bsEditPath", "bsSkinButton1", "CheckFloat",
                           "bsSkinTextLabel1", "SpinFontH", "ColorBox1", "ButtonFont", "CheckProxy", "EditProxy",
                           "bsSkinPHelp", "ButtonGetProxy", "bsSkinProxyOV", "CheckLogoOn", "CheckLogoDefault",
                           "bsSkinFileEdit1", "bsSkinOK", "bsSkinButtonCancel", "bsSkinLabel1", "bsSkinLabel10"})
    EXPECT_NE(d.findChild<QWidget*>(name), nullptr) << name;
  EXPECT_EQ(d.bsSkinOK->text(), "Применить");
  EXPECT_EQ(d.bsSkinButtonCancel->text(), "Отменить");
  EXPECT_EQ(d.ButtonGetProxy->text(), "Взять настройки из IE");
  EXPECT_EQ(d.ButtonFont->text(), "Восстановить  по умолчанию");
  EXPECT_EQ(d.bsSkinProxyOV->text(), "Прокси  Orvalinta");
  EXPECT_EQ(d.SpinFontH->minimum(), 13);
  EXPECT_EQ(d.SpinFontH->maximum(), 17);
}

TEST(OptionsDialog, FillAndReadBack) {
  TfmOptions d;
  const OptionsValues v = sample();
  d.fill(v);
  EXPECT_TRUE(same(d.values(), v));
  // The sample has proxyUse off and nothing was clicked, so fill itself must bring the edit
  // field's enabled state in line with the check box.
  EXPECT_FALSE(d.EditProxy->isEnabled());
  // A colour outside the standard list is kept.
  OptionsValues odd = v;
  odd.fontColor = 0x123456;
  d.fill(odd);
  EXPECT_EQ(d.values().fontColor, 0x123456);
}

TEST(OptionsDialog, ToggledControls) {
  TfmOptions d;
  d.fill(sample());
  d.show();
  // isVisibleTo asks whether the widget would show if the dialog did, looking at the parents in
  // between. A control on a tab page that is not current counts as hidden, so this precondition is
  // checked before the clicks.
  ASSERT_TRUE(d.CheckMsgMin->isVisibleTo(&d));
  d.CheckMsg->click();
  EXPECT_FALSE(d.CheckMsgMin->isVisibleTo(&d));
  EXPECT_FALSE(d.bsSkinLabel5->isVisibleTo(&d));
  d.CheckMsg->click();
  EXPECT_TRUE(d.CheckMsgMin->isVisibleTo(&d));
  EXPECT_TRUE(d.bsSkinLabel5->isVisibleTo(&d));

  d.CheckProxy->click();
  EXPECT_TRUE(d.EditProxy->isEnabled());
  d.CheckProxy->click();
  EXPECT_FALSE(d.EditProxy->isEnabled());

  // A click on a check box's text ticks it.
  d.bsSkinPageControl1->setCurrentWidget(d.bsSkinTabSheet2);
  // The state is remembered and compared afterwards, so the check proves a toggle whatever the
  // sample's floatSound is.
  const bool before = d.CheckFloat->isChecked();
  QTest::mouseClick(d.bsSkinLabel8, Qt::LeftButton);
  EXPECT_NE(d.CheckFloat->isChecked(), before);
}

TEST(OptionsDialog, ResetButtonsChangeOnlyTheControls) {
  testkit::ScopedEnv home("USERPROFILE", "/home/listener");
  TfmOptions d;
  d.fill(sample());
  d.ButtonFont->click();
  // Height 14 from the sample becomes 15, and the colour goes from 0x0000FF to 16689961, which is
  // 0xFEAB29 with blue in the high byte.
  EXPECT_EQ(d.SpinFontH->value(), 15);
  EXPECT_EQ(d.ColorBox1->selected(), 16689961);
  d.bsSkinButton1->click();
  EXPECT_EQ(d.bsEditPath->text(), "/home/listener/Music/Orvalinta");
}

TEST(OptionsDialog, MakersProxyEndpoint) {
  testkit::ScopedEnv host("ORVALINTA_PROXY_HOST", "relay.example.net");
  TfmOptions d;
  // The variable gives only the host; the port 8080 is added by the dialog.
  d.bsSkinProxyOV->click();
  EXPECT_EQ(d.EditProxy->text(), "relay.example.net:8080");
}

TEST(OptionsDialog, DesktopProxyFromGsettingsOrEnvironment) {
  testkit::TempFolder bin;
  testkit::TempFolder empty;
  bin.write("gsettings",
            "#!/bin/sh\n"
            "case \"$2 $3\" in\n"
            "  'org.gnome.system.proxy mode') echo \"'$FAKE_MODE'\" ;;\n"
            "  'org.gnome.system.proxy.http host') echo \"'desk.lan'\" ;;\n"
            "  'org.gnome.system.proxy.http port') echo 3128 ;;\n"
            "  'org.gnome.system.proxy.http use-authentication') echo true ;;\n"
            "  'org.gnome.system.proxy.http authentication-user') echo \"'ann'\" ;;\n"
            "  'org.gnome.system.proxy.http authentication-password') echo \"'pw'\" ;;\n"
            "  *) exit 1 ;;\n"
            "esac\n");
  ::chmod(bin.file("gsettings").c_str(), 0755);

  TfmOptions d;
  d.EditProxy->setText("kept:1");
  {
    // Both sources offer a proxy here. In manual mode the desktop's wins over http_proxy, and user
    // and password are put in front of the host.
    testkit::ScopedEnv path("PATH", bin.path());
    testkit::ScopedEnv mode("FAKE_MODE", "manual");
    testkit::ScopedEnv env("http_proxy", "http://env.lan:8000/");
    d.ButtonGetProxy->click();
    EXPECT_EQ(d.EditProxy->text(), "ann:pw@desk.lan:3128");
  }
  {
    testkit::ScopedEnv path("PATH", bin.path());
    // Mode "none" makes the lookup fall through to http_proxy, whose scheme and closing slash are
    // dropped.
    testkit::ScopedEnv mode("FAKE_MODE", "none");
    testkit::ScopedEnv env("http_proxy", "http://env.lan:8000/");
    d.ButtonGetProxy->click();
    EXPECT_EQ(d.EditProxy->text(), "env.lan:8000");
  }
  {
    testkit::ScopedEnv path("PATH", empty.path());  // no gsettings, no environment
    testkit::ScopedEnv env("http_proxy", "");
    testkit::ScopedEnv env2("HTTP_PROXY", "");
    d.ButtonGetProxy->click();
    // The text is the one left by the block before, so these blocks depend on their order.
    EXPECT_EQ(d.EditProxy->text(), "env.lan:8000");  // left unchanged
  }
  EXPECT_FALSE(d.CheckProxy->isChecked());  // never ticked by the lookup
}

TEST(OptionsDialog, ConfirmAndCancelSetTheTag) {
  {
    TfmOptions d;
    // exec blocks until the dialog closes, so the click has to be queued first; the zero timer
    // fires once the dialog's own event loop runs.
    QTimer::singleShot(0, &d, [&] { d.bsSkinOK->click(); });
    d.exec();
    EXPECT_EQ(d.Tag, 1);
  }
  {
    TfmOptions d;
    QTimer::singleShot(0, &d, [&] { d.bsSkinButtonCancel->click(); });
    d.exec();
    EXPECT_EQ(d.Tag, 0);
  }
  {
    TfmOptions d;  // Escape counts as cancelling
    QTimer::singleShot(0, &d, [&] { QTest::keyClick(&d, Qt::Key_Escape); });
    d.exec();
    EXPECT_EQ(d.Tag, 0);
  }
}

TEST(ApplyOptions, ProxyChangeStopsPlaybackAndLogoReloadsOnlyWhenChanged) {
  OptionsValues settings = sample();
  OptionsValues dialog = settings;
  // Equal values ask for no action. Each call also writes the dialog's values into settings, so
  // every later call is compared with the result of the one before.
  OptionsOutcome o = apply_options(settings, dialog);
  EXPECT_FALSE(o.stopPlayback);
  EXPECT_FALSE(o.reloadLogo);

  dialog.proxyUse = true;
  o = apply_options(settings, dialog);
  EXPECT_TRUE(o.stopPlayback);
  EXPECT_TRUE(settings.proxyUse);

  dialog.proxyServer = "new.proxy:8080";
  dialog.autoPlay = false;
  dialog.fontHeight = 17;
  // proxyUse already matches after the previous call, so this stop comes from the changed server
  // text alone.
  o = apply_options(settings, dialog);
  EXPECT_TRUE(o.stopPlayback);
  EXPECT_EQ(settings.proxyServer, "new.proxy:8080");
  EXPECT_FALSE(settings.autoPlay);
  EXPECT_EQ(settings.fontHeight, 17);

  dialog.logoDefault = true;
  o = apply_options(settings, dialog);
  // The proxy was taken over by the last call and no longer differs; only the logo does.
  EXPECT_FALSE(o.stopPlayback);
  EXPECT_TRUE(o.reloadLogo);
  EXPECT_TRUE(settings.logoDefault);
}

TEST(ApplyOptions, LongTextsAreCutToTheirFields) {
  OptionsValues settings;
  OptionsValues dialog;
  // Both texts are longer than their limits: 600 characters are cut to 511 and 300 to 259. The
  // dialog keeps the long text, so the second call must compare the cut form, or it would stop
  // playback on every confirmation.
  dialog.proxyServer = std::string(600, 'p');
  dialog.recordFolder = std::string(300, 'f');
  apply_options(settings, dialog);
  EXPECT_EQ(settings.proxyServer.size(), 511u);
  EXPECT_EQ(settings.recordFolder.size(), 259u);
  // The same long text again is no change of the proxy.
  EXPECT_FALSE(apply_options(settings, dialog).stopPlayback);
}

/*
 * Checks the fade-in of the About window and the ways to close it. The step function is tested
 * alone first; the form tests then call the timer's handler by hand, so the step count does not
 * depend on real time.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>

#include "player/shell/about_form.h"

// From 50 in steps of 7, step 29 gives 253; step 30 would give 260, is capped at 255 and ends the
// loop. The start value makes 31 entries.
TEST(AboutForm, FadeStepsReachOpaqueAfterThirtySteps) {
  std::vector<int> seen{50};
  bool goOn = true;
  int alpha = 50;
  while (goOn) {
    alpha = TFormA::nextFadeAlpha(alpha, &goOn);
    seen.push_back(alpha);
  }
  EXPECT_EQ(seen.size(), 31u);  // 30 steps from 50
  EXPECT_EQ(seen[1], 57);
  EXPECT_EQ(seen[seen.size() - 3], 246);
  EXPECT_EQ(seen[seen.size() - 2], 253);
  EXPECT_EQ(seen.back(), 255);
}

TEST(AboutForm, FadesInWhenShownAndStopsAtOpaque) {
  TFormA form;
  EXPECT_EQ(form.size(), QSize(345, 161));
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(form.mask().contains(QPoint(0, 0)));  // the rounded corner is cut off
  EXPECT_TRUE(form.mask().contains(QPoint(172, 80)));
  form.show();
  EXPECT_EQ(form.alphaValue(), 50);
  EXPECT_TRUE(form.Timer1->isActive());
  // No events are processed here, so the real timer adds no steps of its own.
  for (int i = 0; i < 29; ++i) form.Timer1Timer();
  EXPECT_EQ(form.alphaValue(), 253);
  EXPECT_TRUE(form.Timer1->isActive());
  form.Timer1Timer();
  EXPECT_EQ(form.alphaValue(), 255);
  EXPECT_FALSE(form.Timer1->isActive());
  form.close();
}

TEST(AboutForm, AnyKeyClosesItWhileFading) {
  TFormA form;
  form.show();
  ASSERT_TRUE(form.Timer1->isActive());
  QTest::keyClick(&form, Qt::Key_Q);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.Timer1->isActive());
}

TEST(AboutForm, ClickOnThePictureCloses) {
  TFormA form;
  form.LabVer->setText("Version 1.0");
  form.show();
  QTest::mouseClick(form.Image1, Qt::LeftButton, {}, QPoint(100, 60));
  EXPECT_FALSE(form.isVisible());
}

TEST(AboutForm, ModalRunClosesOnKey) {
  TFormA form;
  // Queued beforehand because exec() blocks; a result of 99 would mean that the key did not close
  // the form.
  QTimer::singleShot(50, &form, [&] { QTest::keyClick(&form, Qt::Key_Space); });
  QTimer::singleShot(20000, &form, [&] { form.done(99); });  // a safety net only
  EXPECT_NE(form.exec(), 99);
}

// Answers the message boxes a test expects, in order, from the event loop:
// each visible QMessageBox gets the next answer and its text is recorded.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>

class MessageBoxAnswers : public QObject {
 public:
  explicit MessageBoxAnswers(std::deque<QMessageBox::StandardButton> answers)
      : answers_(std::move(answers)) {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &MessageBoxAnswers::Tick);
    timer_.start();
  }
  const QStringList& texts() const { return texts_; }
  const QStringList& captions() const { return captions_; }
  bool done() const { return answers_.empty(); }

 private:
  void Tick() {
    if (answers_.empty()) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible() || box == last_) continue;
      QAbstractButton* button = box->button(answers_.front());
      if (!button) continue;
      texts_ << box->text();
      captions_ << box->windowTitle();
      answers_.pop_front();
      last_ = box;
      button->click();
      return;
    }
  }

  std::deque<QMessageBox::StandardButton> answers_;
  QStringList texts_;
  QStringList captions_;
  QPointer<QMessageBox> last_;
  QTimer timer_;
};

#pragma once
// Shared pieces of the button tests: a container that records what the control tells it, and a
// cursor the test moves by hand.
#include <QPoint>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "button/button.h"
#include "platform/device_context.h"
#include "platform/user_control.h"

namespace folio::testing {

class RecordingContainer : public forms::ControlContainer {
 public:
  void PropertyChanged(forms::UserControl&, const QString& name) override {
    log.push_back("announce " + name.toStdString());
    if (onAnnounce) onAnnounce(name);
  }
  void ControlRefreshed(forms::UserControl&) override {
    log.push_back("paint");
    ++paints;
  }
  QString AmbientDisplayName() const override { return displayName; }
  QFont AmbientFont() const override { return ambientFont; }
  bool AmbientUserMode() const override { return userMode; }

  std::vector<std::string> log;
  int paints = 0;
  QString displayName = QStringLiteral("Button7");
  QFont ambientFont{QStringLiteral("DejaVu Sans"), 9};
  bool userMode = true;
  std::function<void(const QString&)> onAnnounce;
};

class FakeCursor : public forms::CursorSource {
 public:
  QPoint GlobalPosition() const override { return position; }
  QPoint position;
};

// Every drawing call with the pen colour (as stored) it was made with.
class DcSpy : public forms::DcRecorder {
 public:
  void Record(const std::string& call, forms::OleColor pen) override { calls.emplace_back(call, pen); }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& c : calls) n += c.first.rfind(prefix, 0) == 0;
    return n;
  }
  bool Has(const std::string& call) const {
    for (const auto& c : calls)
      if (c.first == call) return true;
    return false;
  }
  std::vector<std::pair<std::string, forms::OleColor>> calls;
};

// A button of 80 x 33 pixels with the defaults of a new instance, hosted by a recording container.
struct ButtonRig {
  ButtonRig() : cursor(std::make_shared<FakeCursor>()) {
    button.SetContainer(&container);
    button.SetCursorSource(cursor);
    button.InitProperties();
    container.log.clear();
    container.paints = 0;
  }
  // Puts the cursor at a point of the control's client area.
  void CursorAt(int x, int y) { cursor->position = button.mapToGlobal(QPoint(x, y)); }

  RecordingContainer container;
  std::shared_ptr<FakeCursor> cursor;
  Button button;
};

}  // namespace folio::testing

// libuiprobe.so: a measuring instrument preloaded into the real folioverter (LD_PRELOAD), so that
// the program is measured as built, with nothing added to it. It watches the program's events from
// outside its code and appends its findings to the file that FOLIO_PROBE_OUT names:
// - "first-paint-ms A B": from FOLIO_PROBE_LAUNCH_NS (the launcher's CLOCK_REALTIME just before it
//   started the program) to the first paint event of the main window (A), and to the end of the
//   event-loop round in which that paint was done and flushed (B). With FOLIO_PROBE_QUIT_AFTER_PAINT
//   the program ends right after. A third figure is the time to the application object's making,
//   where the probe starts.
// - During a batch run (from the F2 that starts it to the message box that ends it): a 10 ms timer whose largest gap between ticks is the longest stretch in which the
//   UI thread handled no events, and the paint events of the busy window per second it was up; one
//   line per showing of the busy window and a summary. With FOLIO_PROBE_UPDATE_BUSY the probe asks
//   the busy window to repaint at every tick, which shows how often it can repaint at most.
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <typeinfo>
#include <unistd.h>

namespace {

int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double Ms(int64_t ns) { return double(ns) / 1e6; }

bool Is(const QObject* o, const char* mangled) { return std::strcmp(typeid(*o).name(), mangled) == 0; }
constexpr const char* kMainWindow = "N5folio5Form1E";
constexpr const char* kBusyWindow = "N5folio5Form3E";

// Peak resident set of this process so far, from the kernel's own count.
long PeakRssKb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
  }
  std::fclose(f);
  return kb;
}

class Probe : public QObject {
 public:
  Probe() : out_(Open()), made_(NowNs()), updateBusy_(std::getenv("FOLIO_PROBE_UPDATE_BUSY") != nullptr) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (!o->isWidgetType()) return false;
    switch (e->type()) {
      case QEvent::Paint:
        if (!firstPaintSeen_ && Is(o, kMainWindow)) FirstPaint();
        if (busy_ != nullptr && o == busy_) ++busyPaints_;
        break;
      case QEvent::Show:
        if (!timer_.isActive() && Is(o, kMainWindow)) timer_.start();
        if (inBatch_ && Is(o, kBusyWindow)) BusyShown(static_cast<QWidget*>(o));
        if (inBatch_ && busy_ == nullptr && qobject_cast<QMessageBox*>(o) != nullptr) BatchEnded();
        break;
      case QEvent::ShortcutOverride:
      case QEvent::KeyPress:
        if (!inBatch_ && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F2) BatchStarted();
        break;
      case QEvent::Hide:
        if (o == busy_) BusyHidden();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  static FILE* Open() {
    const char* path = std::getenv("FOLIO_PROBE_OUT");
    FILE* file = path != nullptr ? std::fopen(path, "a") : nullptr;
    return file != nullptr ? file : stderr;
  }
  void Line(const char* format, double a, double b = 0, double c = 0, double d = 0) {
    std::fprintf(out_, format, a, b, c, d);
    std::fputc('\n', out_);
    std::fflush(out_);
  }

  void FirstPaint() {
    firstPaintSeen_ = true;
    const char* launch = std::getenv("FOLIO_PROBE_LAUNCH_NS");
    if (launch == nullptr) return;
    const int64_t start = std::strtoll(launch, nullptr, 10);
    const int64_t painted = NowNs();
    // A zero timer runs once the round that delivered this paint, the flush included, is over.
    QTimer::singleShot(0, this, [this, start, painted] {
      Line("first-paint-ms %.1f %.1f %.1f", Ms(painted - start), Ms(NowNs() - start), Ms(made_ - start));
      if (std::getenv("FOLIO_PROBE_QUIT_AFTER_PAINT") != nullptr) _exit(0);
    });
  }

  void Tick() {
    const int64_t now = NowNs();
    if (inBatch_ && lastTick_ != 0) {
      const int64_t gap = now - lastTick_;
      if (busy_ != nullptr && gap > fileGap_) {
        fileGap_ = gap;
        fileGapAt_ = lastTick_ - shownAt_;
      }
      if (gap > batchGap_) batchGap_ = gap;
    }
    lastTick_ = now;
    if (updateBusy_ && busy_ != nullptr) busy_->update();
  }

  void BatchStarted() {
    inBatch_ = true;
    batchStart_ = NowNs();
    lastTick_ = 0;
    batchGap_ = totalUp_ = 0;
    totalPaints_ = files_ = 0;
  }

  void BusyShown(QWidget* w) {
    busy_ = w;
    shownAt_ = NowNs();
    busyPaints_ = 0;
    fileGap_ = fileGapAt_ = 0;
  }

  void BusyHidden() {
    // The tick that ends a stretch still pending at the hide belongs to this file too.
    Tick();
    const int64_t up = NowNs() - shownAt_;
    Line("busy-window %.0f: up %.1f ms, %.0f paints, longest gap %.1f ms", double(++files_), Ms(up),
         double(busyPaints_), Ms(fileGap_));
    Line("  the longest gap began %.1f ms after the showing", Ms(fileGapAt_));
    totalUp_ += up;
    totalPaints_ += busyPaints_;
    busy_ = nullptr;
  }

  void BatchEnded() {
    inBatch_ = false;
    Line("batch: %.1f ms, longest gap between 10 ms ticks %.1f ms", Ms(NowNs() - batchStart_), Ms(batchGap_));
    Line("busy window: %.0f paints in %.1f ms up, %.1f paints per second", double(totalPaints_), Ms(totalUp_),
         totalUp_ > 0 ? totalPaints_ * 1e9 / double(totalUp_) : 0.0);
    Line("peak-rss-kb %.0f", double(PeakRssKb()));
  }

  FILE* out_;
  const int64_t made_;
  const bool updateBusy_;
  QTimer timer_;
  bool firstPaintSeen_ = false, inBatch_ = false;
  QWidget* busy_ = nullptr;
  int64_t lastTick_ = 0, batchStart_ = 0, shownAt_ = 0, fileGap_ = 0, fileGapAt_ = 0, batchGap_ = 0, totalUp_ = 0;
  long busyPaints_ = 0, totalPaints_ = 0, files_ = 0;
};

void Install() {
  auto* probe = new Probe;
  probe->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(probe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)

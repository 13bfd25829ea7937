#include "platform/qt/first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace lectio::qt {

namespace {

class FirstFrameWatcher final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The paint event is handled after this filter returns; the queued quit runs after it.
        if (event->type() == QEvent::Paint && !quitting_) {
            quitting_ = true;
            QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool quitting_ = false;
};

}  // namespace

void quitAfterFirstFrame(QWidget& widget) { widget.installEventFilter(new FirstFrameWatcher(&widget)); }

}  // namespace lectio::qt

// The yardstick for the start-up benchmark: the smallest Qt Widgets program that shows a
// window with one label, reporting its first frame the way lectio does.
#include <QApplication>
#include <QLabel>

#include "platform/qt/first_frame.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel label("Lectio");
    label.setAlignment(Qt::AlignCenter);
    label.resize(480, 760);
    lectio::qt::reportFirstFrame(label);
    label.show();
    return application.exec();
}

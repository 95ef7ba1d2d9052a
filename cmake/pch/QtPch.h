// The Qt headers most of the suite's libraries include, precompiled once (cmake/QvBuildSpeed.cmake).
// Only widely used headers: each file pays for loading the whole set.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QGridLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

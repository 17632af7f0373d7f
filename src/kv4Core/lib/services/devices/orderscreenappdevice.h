#pragma once

#include <QObject>

// A customer-facing order screen connected to this terminal.
class OrderScreenAppDevice : public QObject
{
    Q_OBJECT
public:
    explicit OrderScreenAppDevice(QObject *parent = nullptr) : QObject(parent) {}
};

#pragma once

#include <QObject>

// The base of every service: started by `run`, stopped by `stop`.
class IService : public QObject
{
    Q_OBJECT
public:
    explicit IService(QObject *parent = nullptr) : QObject(parent) {}
    ~IService() override = default;

public Q_SLOTS:
    virtual void run() = 0;
    virtual void stop() = 0;
};

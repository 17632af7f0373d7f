#pragma once

#include "iscaleservice.h"

// Scales are not part of this edition.
class ScaleService : public IScaleService
{
    Q_OBJECT
public:
    explicit ScaleService(QObject *parent = nullptr) : IScaleService(parent) {}

Q_SIGNALS:
    void testScaleChanged();

public Q_SLOTS:
    void run() override {}
    void stop() override {}
};

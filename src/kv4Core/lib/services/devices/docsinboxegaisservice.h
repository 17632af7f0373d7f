#pragma once

#include "idocsinboxegaisservice.h"

// The EGAIS document exchange is not part of this edition.
class DocsInBoxEgaisService : public IDocsInBoxEgaisService
{
public:
    explicit DocsInBoxEgaisService(QObject *parent = nullptr) : IDocsInBoxEgaisService(parent) {}

    void run() override {}
    void stop() override {}
};

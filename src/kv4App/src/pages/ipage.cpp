/*
 * Stores the environment pointer for derived pages without taking ownership of it.
 */
#include "ipage.h"

IPage::IPage(AppEnv *env, QObject *parent) : QObject(parent), env(env) {}

IPage::~IPage() = default;

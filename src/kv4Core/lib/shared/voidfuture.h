#pragma once

#include <QFuture>

// The future without a value that model and service slots return.
using VoidFuture = QFuture<void>;

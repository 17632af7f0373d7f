#include "printservice.h"

namespace Printing {

PrintService::PrintService(QObject *parent) : IPrintService(parent)
{
    qRegisterMetaType<QList<PrinterTask>>();
    qRegisterMetaType<QSet<int>>();
}

} // namespace Printing

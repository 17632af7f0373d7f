#include "menuflowsupport.h"

#include "appcore/appenv.h"
#include "entities/menu.h"
#include "logic/logicservice.h"
#include "shared/textexception.h"

#include <QCoreApplication>

namespace MenuFlowSupport {

Menu storedMenu(const LogicService &logic, int id)
{
    const Menu menu = logic.menuLogic(id).menu().result();
    if (menu.id == 0 || menu.uuid.isEmpty())
        throw TextException(QCoreApplication::translate("MenuFlowSupport", "Позиция меню не найдена"), QString());
    return menu;
}

void saveMenu(AppEnv *env, const Menu &menu)
{
    env->menuModel.insert(menu).waitForFinished();
    env->syncModel.insert(menu).waitForFinished();
}

void reloadMenuModel(AppEnv *env)
{
    MenuModel *model = &env->menuModel;
    QMetaObject::invokeMethod(model, [model] { static_cast<void>(model->update(QString())); }, Qt::QueuedConnection);
}

} // namespace MenuFlowSupport

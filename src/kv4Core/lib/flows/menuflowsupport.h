#pragma once

class AppEnv;
class LogicService;
class Menu;

// What the stop-list and favourite flows share: reading the position, saving
// it through the menu list model with its journal row, and the model's reload
// after a rolled-back save.
namespace MenuFlowSupport {

// The stored position; throws TextException("Позиция меню не найдена", "") when
// no row has that id, so that no row without uuid is ever written.
Menu storedMenu(const LogicService &logic, int id);
// Upserts through the menu model and journals, each waited for.
void saveMenu(AppEnv *env, const Menu &menu);
// After a rollback the model is read again from the database, so that it never
// shows a state that was not stored.
void reloadMenuModel(AppEnv *env);

} // namespace MenuFlowSupport

#pragma once

class AppEnv;
class LogicService;

// The shifts that go with a member of staff who has just become the current
// user: when the environment holds no general shift, the latest one (open or
// closed) becomes it; the user's latest personal shift under it becomes the
// personal shift, or an empty one when there is none. Waits for the queries
// on the calling thread and throws their DBException. Works from any thread:
// the general shift found is used at once, whenever the environment takes it.
void restoreUserShifts(AppEnv *env, const LogicService &logic, int userId);

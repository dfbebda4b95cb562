#include "app/Zelquorn_Application.h"

void Zelquorn_Application::SaveSettings() {}

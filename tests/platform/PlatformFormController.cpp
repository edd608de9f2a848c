/*
 * Registers PlatformFormController's generated form with the form registry.
 */
#include "PlatformFormController.h"

#include "FormRegistry.h"

#include "ui_PlatformFormController.h"

JOV_REGISTER_FORM(PlatformFormController);

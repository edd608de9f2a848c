#pragma once

#include "ViewController.h"

// A screen whose layout comes from forms/PlatformFormController.ui, found by the class's name.
class PlatformFormController : public ViewController {
public:
    int viewDidLoadCalls = 0;
    void viewDidLoad() override {
        ViewController::viewDidLoad();
        ++viewDidLoadCalls;
    }
};

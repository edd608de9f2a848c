#pragma once

#include "VeltoViewController.h"

#include <optional>
#include <string>

// The detail pane's screen: the chosen person's name between the gradient views its layout places.
class PersonViewController : public VeltoViewController {
public:
    explicit PersonViewController(const Construction& construction) : VeltoViewController(construction) {}

    void setupController() override;
    void viewDidLoad() override;
    // Shows the person (absent: the prompt to choose one).
    void showPerson(const std::optional<std::string>& name);

private:
    std::optional<std::string> m_name;
};

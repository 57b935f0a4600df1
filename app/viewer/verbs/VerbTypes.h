#pragma once

#include <string>
#include <vector>

#include "app/content/ContentEnums.h"
#include "app/content/FichaVerbForms_SO.h"

namespace Tavol_Visores {

using Tavol_Content::TVerbButtonStatus;

// One word button as the card builds it.
struct VerbButtonInfo {
  VerbButtonInfo(int idValue, int idOptionValue, std::string titleValue)
      : title(std::move(titleValue)), id(idValue), idOption(idOptionValue) {}
  std::string title;
  int id = 0;
  int idOption = 0;
};

// One numbered question of a verb card, as the card builds it.
struct VerbOptionInfo {
  VerbOptionInfo(int idOption, int numOrderValue, const Tavol_Content::VerbFormsOption& option)
      : id(idOption), numOrder(numOrderValue), title(option.title) {
    for (const Tavol_Content::VerbFormButton& button : option.listaBotones) {
      listButtonsInfo.emplace_back(button.id, idOption, button.title);
    }
  }
  int id = 0;
  int numOrder = 0;
  std::string title;
  std::vector<VerbButtonInfo> listButtonsInfo;
};

}  // namespace Tavol_Visores

// Cards that cannot be loaded, through the real tavol executable headless on virtual time, over a copy of
// the built catalogue with damaged card definitions: a slot with good cards among bad ones is played to
// its prize, and a slot with none that loads tells the child and leads back to the slot selection.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/LayoutCheck.h"
#include "engine/assets/Sha256.h"
#include "engine/platform/Files.h"
#include "tests/support/TavolRun.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What becomes of one card of a damaged slot.
enum class Damage { None, Empty, CutShort, NotUtf8, NotItsManifestEntry, AnotherType, Unknown };

const char* NameOf(Damage damage) {
  switch (damage) {
    case Damage::None:
      return "whole";
    case Damage::Empty:
      return "empty";
    case Damage::CutShort:
      return "cut short";
    case Damage::NotUtf8:
      return "not UTF-8";
    case Damage::NotItsManifestEntry:
      return "not its manifest entry";
    case Damage::AnotherType:
      return "another type";
    case Damage::Unknown:
      return "unknown to the catalogue";
  }
  return "?";
}

// Copies the built catalogue to `to` and damages the cards of `slotKey` as `damageOf` says for each
// (by its place in the slot, from 0); the manifest describes the damaged bytes, except for a file that
// must not match its entry. Returns the cards damaged.
std::vector<std::string> CopyWithDamagedCards(const fs::path& to, const std::string& slotKey,
                                              const std::function<Damage(std::size_t)>& damageOf) {
  fs::copy(TAVOL_E2E_CATALOGUE, to, fs::copy_options::recursive);
  std::string text;
  EXPECT_TRUE(engine::ReadWholeFile(to / "manifest.json", text));
  json manifest = json::parse(text);
  json& assets = manifest["assets"];
  auto entryOf = [&](const std::string& key) -> json& {
    for (json& entry : assets) {
      if (entry["key"] == key) return entry;
    }
    throw std::runtime_error("no " + key + " in the catalogue");
  };
  EXPECT_TRUE(engine::ReadWholeFile(to / entryOf(slotKey)["file"].get<std::string>(), text));
  const std::vector<std::string> cards = json::parse(text)["idFichasEnEsteSlot"];
  std::vector<std::string> damaged;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const Damage damage = damageOf(i);
    if (damage == Damage::None) continue;
    damaged.push_back(cards[i]);
    json& entry = entryOf(cards[i]);
    const fs::path file = to / entry["file"].get<std::string>();
    std::string whole;
    EXPECT_TRUE(engine::ReadWholeFile(file, whole));
    std::string bytes;
    switch (damage) {
      case Damage::Empty:
        break;
      case Damage::CutShort:
        bytes = whole.substr(0, whole.size() / 2);
        break;
      case Damage::NotUtf8:
        bytes = whole;
        bytes.insert(bytes.find("\"enunciado\": \"") + 14, "\xff\xfe");
        break;
      case Damage::NotItsManifestEntry:
        bytes = whole + " ";
        break;
      case Damage::AnotherType:
        bytes = json{{"id", cards[i]}, {"categoriaAvatarItem", "Gorro"}, {"nombreRegalo", "Gorro"}}.dump();
        entry["type"] = "AvatarItem_SO";
        break;
      case Damage::Unknown:
      case Damage::None:
        break;
    }
    if (damage == Damage::Unknown) {
      entry["key"] = cards[i] + "_retirada";
      continue;
    }
    EXPECT_TRUE(engine::WriteWholeFileAtomic(file, bytes));
    if (damage != Damage::NotItsManifestEntry) {
      entry["size"] = bytes.size();
      entry["sha256"] = engine::Sha256::Of(bytes);
    }
  }
  EXPECT_TRUE(engine::WriteWholeFileAtomic(to / "manifest.json", manifest.dump(1)));
  return damaged;
}

Damage Cycled(std::size_t i) {
  constexpr Damage kinds[] = {Damage::Empty,       Damage::CutShort,
                              Damage::NotUtf8,     Damage::NotItsManifestEntry,
                              Damage::AnotherType, Damage::Unknown};
  return kinds[i % std::size(kinds)];
}

testsupport::TavolRun RunScript(const fs::path& dir, const std::string& script, const fs::path& catalogue,
                                const std::string& size = "1280x800") {
  return testsupport::RunTavolScript(
      TAVOL_E2E_EXECUTABLE, fs::path(TAVOL_E2E_SCRIPTS) / script, dir,
      {size, dir, "--content \"" + catalogue.string() + "\"", script + ".log"});
}

class TavolBrokenCardsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(TAVOL_E2E_CATALOGUE) / "manifest.json")) {
      GTEST_SKIP() << "no built catalogue at " << TAVOL_E2E_CATALOGUE;
    }
  }
  testsupport::TempDir dir;
};

// Twelve of the slot's fifteen cards damaged, two of each kind; its three good cards are played to the
// prize, and each damaged card that was drawn is named in the log.
TEST_F(TavolBrokenCardsE2E, ASlotsGoodCardsArePlayedToThePrizePastItsBadOnes) {
  const std::vector<std::string> damaged = CopyWithDamagedCards(
      dir / "catalogue", "slot_seg_ort_01", [](std::size_t i) { return i < 12 ? Cycled(i) : Damage::None; });
  ASSERT_EQ(damaged.size(), 12u);
  const testsupport::TavolRun run = RunScript(dir.path(), "play_past_bad_cards.script", dir / "catalogue");
  ASSERT_EQ(run.status, 0) << run.log;
  testsupport::ExpectShots(dir.path(), {"past-bad-first-card.png", "past-bad-prize.png"});
  // The first card shown is good, so every bad card drawn before it was left out; eight answers over
  // three good cards drew every card at least once.
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    EXPECT_NE(run.log.find("No se ha podido cargar la ficha: " + damaged[i] + "; se sigue con otra"),
              std::string::npos)
        << damaged[i] << " (" << NameOf(Cycled(i)) << ")";
  }
  EXPECT_EQ(run.log.find("No se puede cargar ninguna ficha"), std::string::npos);
}

// None of the slot's cards loads: the word to the child, laid out within the screen at the window shapes
// of the layout check, and the way back.
TEST_F(TavolBrokenCardsE2E, ASlotWithNoCardThatLoadsTellsTheChildAndLeadsBackToTheSlots) {
  CopyWithDamagedCards(dir / "catalogue", "slot_seg_ort_02", Cycled);
  for (const char* size : {"1280x800", "1024x768", "2340x1080", "800x1280"}) {
    SCOPED_TRACE(size);
    const testsupport::TempDir runDir;
    const testsupport::TavolRun run =
        RunScript(runDir.path(), "no_card_loads.script", dir / "catalogue", size);
    ASSERT_EQ(run.status, 0) << run.log;
    testsupport::ExpectShots(runDir.path(), {"no-cards.png", "no-cards-back-to-slots.png"});
    EXPECT_NE(run.log.find("No se puede cargar ninguna ficha del slot slot_seg_ort_02"), std::string::npos)
        << run.log;
    std::string text;
    ASSERT_TRUE(engine::ReadWholeFile(runDir / "no-cards.json", text));
    const json dump = json::parse(text, nullptr, false);
    ASSERT_FALSE(dump.is_discarded());
    const std::vector<engine::LayoutFault> faults = engine::CheckLayout(dump);
    EXPECT_TRUE(faults.empty()) << engine::DescribeLayoutFaults(faults);
  }
}

}  // namespace

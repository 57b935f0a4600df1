"""The include-direction check on small trees: each upward include is named with its line, the allowed
directions pass."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import check_layers  # noqa: E402


class CheckLayersTest(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp()
        for relative, text in files.items():
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(text)
        return root

    def test_allowed_directions_pass(self):
        root = self.tree({
            "app/viewer/A.cpp": '#include "app/core/Utils.h"\n#include "app/viewer/B.h"\n#include <vector>\n',
            "app/storage/S.h": '#include "app/protocol/ServerResponse.h"\n',
            "app/AppRegistration.cpp": '#include "app/account/Home_SC.h"\n',
            "app/tests/T.cpp": '#include "app/slots/X.h"\n',
            "engine/core/W.cpp": '#include "engine/core/W.h"\n',
            "backend/tests/E.cpp": '#include "app/server/ServerManager.h"\n',
        })
        self.assertEqual(check_layers.check(root), [])

    def test_each_wrong_direction_is_named_with_its_line(self):
        cases = [
            ("app/core/X.cpp", '#include "app/viewer/VisorFichas_SC.h"', "a layer above it"),
            ("app/storage/tests/T.cpp", '#include "app/server/ServerManager.h"', "a layer above it"),
            ("app/protocol/P.h", '#include "app/storage/Records.h"', "a layer above it"),
            ("app/viewer/V.cpp", '#include "app/AppRegistration.h"', "composition root"),
            ("engine/render/R.cpp", '#include "app/core/Utils.h"', "may not include the game"),
            ("tests/support/S.cpp", '#include "app/core/Utils.h"', "may not include the game"),
            ("backend/src/B.cpp", '#include "app/server/JsonShapes.h"', "may not include the game"),
            ("app/newthing/N.cpp", '#include "app/core/Utils.h"', "not in the list of layers"),
        ]
        for relative, include, why in cases:
            with self.subTest(relative):
                root = self.tree({relative: "// first line\n" + include + "\n"})
                problems = check_layers.check(root)
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(relative + ":2: " + include), problems[0])
                self.assertIn(why, problems[0])

    def test_every_include_form_is_resolved_to_its_file(self):
        # Each row: (including file, include line, other files of the tree, what the problem says or None).
        viewer = {"app/viewer/V.h": "", "app/core/Utils.h": "", "app/core/V.h": ""}
        cases = [
            ("app/core/X.cpp", "#include <app/viewer/V.h>", viewer, "a layer above it"),
            ("app/core/X.cpp", '#include "../viewer/V.h"', viewer, "(that is app/viewer/V.h)"),
            ("app/core/X.cpp", '#include "../viewer/NotYet.h"', {}, "(that is app/viewer/NotYet.h)"),
            ("app/storage/tests/T.cpp", '#include "../../server/S.h"', {}, "(that is app/server/S.h)"),
            ("app/core/X.cpp", '#include "./../viewer/V.h"', viewer, "a layer above it"),
            ("app/core/X.cpp", '#  include   <app/viewer/V.h>  // comment', viewer, "a layer above it"),
            ("app/core/X.inl", '#include "app/viewer/V.h"', viewer, "a layer above it"),
            ("app/core/X.ipp", '#include "app/viewer/V.h"', viewer, "a layer above it"),
            ("app/core/X.hh", '#include "app/viewer/V.h"', viewer, "a layer above it"),
            ("engine/render/R.inl", '#include "../../app/core/Utils.h"', viewer, "may not include the game"),
            ("app/core/X.cpp", "#include TAVOL_HEADER(viewer)", viewer, "built from a macro"),
            ("app/core/X.cpp", "#include HEADER_NAME", viewer, "built from a macro"),
            ("engine/core/E.cpp", "#include ENGINE_PART", {}, "built from a macro"),
            ("backend/tests/B.cpp", "#include GENERATED", {}, "built from a macro"),
            # Allowed or outside the project: no problem.
            ("app/core/X.cpp", '#include "V.h"', viewer, None),
            ("app/core/X.cpp", '#include "../core/Utils.h"', viewer, None),
            ("app/viewer/X.cpp", '#include "../core/Utils.h"', viewer, None),
            ("app/viewer/X.cpp", "#include <app/core/Utils.h>", viewer, None),
            ("app/core/X.cpp", "#include <vector>", viewer, None),
            ("app/core/X.cpp", '#include "SDL.h"', viewer, None),
            ("app/core/X.cpp", '#include "../../../outside/Thing.h"', viewer, None),
            ("app/core/X.cpp", '// #include "app/viewer/V.h"', viewer, None),
            ("app/core/X.cpp", '/* old:\n#include "app/viewer/V.h"\n*/', viewer, None),
            ("app/core/X.cpp", 'auto s = R"(/* not a comment)";\n#include "app/viewer/V.h"', viewer,
             "a layer above it"),
        ]
        for relative, include, others, why in cases:
            with self.subTest(relative=relative, include=include):
                root = self.tree({**others, relative: "// first line\n" + include + "\n"})
                problems = check_layers.check(root)
                if why is None:
                    self.assertEqual(problems, [])
                    continue
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(relative + ":"), problems[0])
                self.assertIn(why, problems[0])

    def test_the_engine_folders_keep_their_order(self):
        cases = [
            ("engine/core/Log.cpp", '#include "engine/widgets/Image.h"', "engine/core may not include engine/widgets"),
            ("engine/platform/P.cpp", '#include "engine/tween/Tween.h"', "a folder above it"),
            ("engine/render/Screen.cpp", '#include "engine/input/EventSystem.h"', "a folder above it"),
            ("engine/input/I.cpp", '#include "engine/assets/LoadedAsset.h"', "a folder above it"),
            ("engine/assets/A.cpp", '#include "engine/app/Application.h"', "a folder above it"),
            ("engine/newpart/N.cpp", '#include "engine/core/Log.h"', "not in the engine's order"),
            # An exception covers its own file and target only.
            ("engine/core/World.h",
             '#include "engine/platform/Settings.h"\n#include "engine/tween/TweenManager.h"\n'
             '#include "engine/widgets/Image.h"',
             "engine/core may not include engine/widgets"),
            ("engine/core/World.cpp", '#include "engine/tween/TweenManager.h"', "a folder above it"),
            ("engine/input/BackAction.cpp", '#include "engine/widgets/Button.h"\n#include "engine/widgets/Text.h"',
             "engine/input may not include engine/widgets"),
        ]
        for relative, include, why in cases:
            with self.subTest(relative):
                root = self.tree({relative: "// first line\n" + include + "\n"})
                problems = check_layers.check(root)
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(relative + ":"), problems[0])
                self.assertIn(why, problems[0])
        allowed = self.tree({
            "engine/widgets/Image.h": '#include "engine/render/Sprite.h"\n#include "engine/core/Log.h"\n',
            "engine/widgets/Button.h": '#include "engine/input/PointerEvents.h"\n',
            "engine/app/Application.cpp": '#include "engine/assets/AssetCatalogue.h"\n',
            "engine/input/tests/T.cpp": '#include "engine/widgets/Button.h"\n#include "engine/app/App.h"\n',
            "engine/tests/HttpTest.cpp": '#include "engine/assets/A.h"\n',
            "engine/core/World.h": '#include "engine/platform/Settings.h"\n#include "engine/tween/TweenManager.h"\n',
            "engine/input/BackAction.cpp": '#include "engine/widgets/Button.h"\n',
            "engine/input/Raycasting.cpp": '#include "engine/widgets/Text.h"\n',
            "engine/tween/TweenManager.cpp": '#include "engine/widgets/Image.h"\n',
            "engine/render/UiRenderer.cpp": '#include "engine/widgets/Text.h"\n#include "engine/input/Raycasting.h"\n',
        })
        self.assertEqual(check_layers.check(allowed), [])

    def test_an_exception_no_longer_needed_is_reported(self):
        root = self.tree({"engine/core/World.h": '#include "engine/tween/TweenManager.h"\n'})
        problems = check_layers.check(root)
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("engine/core/World.h no longer includes engine/platform/", problems[0])

    @staticmethod
    def cmake(lines=None, drop=None):
        """An app/CMakeLists.txt declaring every subsystem on the one below it, with lines added or one dropped."""
        text = "# The game's libraries.\n"
        for index, name in enumerate(check_layers.LAYERS):
            if name == drop:
                continue
            below = check_layers.LAYERS[index - 1] if index else None
            text += f"tavol_add_subsystem({name}" + (f" DEPENDS {below}" if below else "") + ")\n"
        return text + "".join(line + "\n" for line in (lines or []))

    def test_the_cmake_lists_link_down_only(self):
        last = len(check_layers.LAYERS) + 2
        cases = [
            ("tavol_add_subsystem(viewer DEPENDS core slots)", "tavol_viewer may not link tavol_slots"),
            ("tavol_add_subsystem(storage DEPENDS storage)", "tavol_storage may not link tavol_storage"),
            ("tavol_add_subsystem(storage\n  DEPENDS core\n  LIBS SQLiteCpp tavol_server)", None),
            ("target_link_libraries(tavol_core PUBLIC tavol_engine tavol_viewer)",
             "tavol_core may not link tavol_viewer"),
            ("target_link_libraries(tavol_robot PRIVATE tavol_app)", "may not link tavol_app"),
            ("tavol_add_subsystem(extras DEPENDS core)", "subsystem extras not in the list of layers"),
            ("tavol_add_subsystem(robot DEPENDS core gadgets)", "unknown subsystem gadgets"),
            ("target_link_libraries(tavol_app PUBLIC tavol_core tavol_account)", None),
            ("# tavol_add_subsystem(core DEPENDS account)", None),
        ]
        for line, why in cases:
            with self.subTest(line):
                # Each line is added after the declarations of every subsystem.
                root = self.tree({"app/CMakeLists.txt": self.cmake([line])})
                problems = check_layers.check(root)
                if why is None:
                    self.assertEqual(problems, [])
                    continue
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(f"app/CMakeLists.txt:{last}: "), problems[0])
                self.assertIn(why, problems[0])
        missing = check_layers.check(self.tree({"app/CMakeLists.txt": self.cmake(drop="slots")}))
        self.assertEqual(len(missing), 1, missing)
        self.assertIn("subsystem slots of LAYERS has no tavol_add_subsystem(slots ...)", missing[0])
        engine = self.tree(
            {"engine/CMakeLists.txt": "target_link_libraries(tavol_engine\n  PUBLIC tavol_options tavol_core)\n"})
        problems = check_layers.check(engine)
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("engine/CMakeLists.txt:1: ", problems[0])
        self.assertIn("the engine may not link tavol_core", problems[0])

    def test_a_subsystem_includes_only_what_its_library_links(self):
        cmake = ("tavol_add_subsystem(core)\ntavol_add_subsystem(protocol DEPENDS core)\n"
                 "tavol_add_subsystem(storage DEPENDS protocol)\ntavol_add_subsystem(server DEPENDS core)\n"
                 + "".join(f"tavol_add_subsystem({name} DEPENDS server)\n" for name in check_layers.LAYERS[4:]))
        cases = [
            ("app/storage/S.cpp", '#include "app/core/Utils.h"', None),  # through protocol
            ("app/storage/tests/T.cpp", '#include "app/protocol/P.h"', None),
            ("app/server/S.cpp", '#include "app/core/Utils.h"', None),
            ("app/server/S.cpp", '#include "app/storage/Store.h"', "tavol_server does not link tavol_storage"),
            ("app/server/tests/T.cpp", "#include <app/protocol/P.h>", "tavol_server does not link tavol_protocol"),
            ("app/viewer/V.cpp", '#include "app/robot/R.h"', "tavol_viewer does not link tavol_robot"),
        ]
        for relative, include, why in cases:
            with self.subTest(relative=relative, include=include):
                root = self.tree({"app/CMakeLists.txt": cmake, relative: include + "\n"})
                problems = check_layers.check(root)
                if why is None:
                    self.assertEqual(problems, [])
                    continue
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(relative + ":1: " + include), problems[0])
                self.assertIn(why, problems[0])

    def test_main_exits_one_on_a_problem(self):
        root = self.tree({"app/core/X.cpp": '#include "app/slots/SlotSelection_SC.h"\n'})
        self.assertEqual(check_layers.main(["check_layers.py", root]), 1)
        self.assertEqual(check_layers.main(["check_layers.py", self.tree({"app/core/Y.cpp": ""})]), 0)


if __name__ == "__main__":
    unittest.main()

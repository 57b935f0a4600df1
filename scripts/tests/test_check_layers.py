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

    def test_main_exits_one_on_a_problem(self):
        root = self.tree({"app/core/X.cpp": '#include "app/slots/SlotSelection_SC.h"\n'})
        self.assertEqual(check_layers.main(["check_layers.py", root]), 1)
        self.assertEqual(check_layers.main(["check_layers.py", self.tree({"app/core/Y.cpp": ""})]), 0)


if __name__ == "__main__":
    unittest.main()

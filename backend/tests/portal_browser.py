#!/usr/bin/python3
"""The teacher's and the family's pages in a real browser (headless Chromium through WebDriver).

A teacher signs in, reads a student's progress, sets a reinforcement from the list, adds a student and
switches the language; a parent signs in, reads the progress, exports the account's data and deletes a
player and then the account, after which the database holds nothing of it. Every page is checked for what a
screen reader needs (a language, one heading, a label for every field) and shot at phone (390 px) and
desktop (1280 px) widths.

    portal_browser.py SERVER_EXECUTABLE CATALOGUE_DIR SCREENSHOT_DIR

Exit 77 (skipped) when Selenium, chromedriver or the built catalogue is missing.
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

try:
    from selenium import webdriver
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select, WebDriverWait
    from selenium.common.exceptions import WebDriverException
except ImportError:
    print("python3-selenium is not installed")
    sys.exit(77)

server_exe, catalogue, shots = sys.argv[1], sys.argv[2], sys.argv[3]
if not shutil.which("chromedriver"):
    print("chromedriver is not installed")
    sys.exit(77)
if not os.path.isfile(os.path.join(catalogue, "manifest.json")):
    print("no built catalogue in", catalogue)
    sys.exit(77)
os.makedirs(shots, exist_ok=True)

# Two units of the first year, by the catalogue's own names.
units = {}
with open(os.path.join(catalogue, "manifest.json"), encoding="utf-8") as f:
    for asset in json.load(f)["assets"]:
        if asset.get("type") == "Slot_SO":
            with open(os.path.join(catalogue, asset["file"]), encoding="utf-8") as d:
                slot = json.load(d)
            units[slot["id"]] = slot
first_year = sorted((u for u in units.values() if u["curso"] == 1), key=lambda u: (u["categoria"], u["numero"]))
unit_a, unit_b = first_year[0], first_year[1]

work = tempfile.mkdtemp()
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


server = subprocess.Popen(
    [server_exe, "--port", "0", "--data-dir", os.path.join(work, "data"), "--content", catalogue,
     "--create-project", "tavol"],
    stdout=subprocess.PIPE, stderr=open(os.path.join(work, "err"), "w"), text=True)
driver = None
try:
    url = None
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        line = server.stdout.readline()
        if line.startswith("listening on "):
            url = line.split()[-1]
            break
    if not url:
        print("server did not start")
        sys.exit(1)

    def admin(*args, stdin=""):
        return subprocess.run([server_exe, "admin", "--data-dir", os.path.join(work, "data"), *args], input=stdin,
                              capture_output=True, text=True, check=True).stdout

    def post(path, fields):
        data = urllib.parse.urlencode(fields).encode()
        with urllib.request.urlopen(url + path, data) as r:
            return json.loads(r.read().decode())

    school = admin("create-school", "tavol", "CEIP Las Flores").strip()
    admin("create-teacher", school, "Pilar Gómez", "pilar@example.org", stdin="clave-profe\n")
    codes = [line.split("\t") for line in admin("create-students", school, "Marta Ruiz", "Iker Sanz",
                                                 "Lucía Pérez").splitlines()]
    marta_code, marta_id = codes[0][0], codes[0][1]
    date = "03/07/2026 17:45:10"  # the 7th of March
    for slot, stars in ((unit_a, unit_a["NumFichasAResolver"]), (unit_b, 3)):
        post("fenda/saveProgress", {"studentId": marta_id, "proyectId": "tavol", "robPoints": "130",
                                    "success": str(stars), "slotId": slot["id"], "course": "1", "comodines": "2",
                                    "lastUpdate": date})
    post("fenda/saveBotData", {"studentId": marta_id, "proyectId": "tavol", "robPoints": "130", "success": "4",
                               "slotIdFailed": "[%s]" % unit_b["id"], "lastUpdate": date})
    registered = post("users/registerFromApp", {"email": "familia@example.org", "password": "secreto123",
                                                "proyectId": "tavol"})
    players = [s["studentId"] for s in registered["STUDENTS"]]
    account_id = registered["USER"]["userId"]
    post("fenda/saveProgress", {"studentId": players[0], "proyectId": "tavol", "robPoints": "12", "success": "4",
                                "slotId": unit_a["id"], "course": "1", "comodines": "1", "lastUpdate": date})

    options = webdriver.ChromeOptions()
    options.add_argument("--headless=new")
    options.add_argument("--no-sandbox")
    options.add_argument("--disable-dev-shm-usage")
    options.add_argument("--hide-scrollbars")
    options.add_argument("--lang=es-ES")
    options.add_experimental_option("prefs", {"intl.accept_languages": "es-ES,es"})
    driver = webdriver.Chrome(options=options)
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    driver.set_window_size(1280, 900)

    def page_checks(name):
        html = driver.find_element(By.TAG_NAME, "html")
        check(html.get_attribute("lang") in ("es", "ca-valencia", "en"), name + ": no language")
        check(len(driver.find_elements(By.TAG_NAME, "h1")) == 1, name + ": not one h1")
        for field in driver.find_elements(By.CSS_SELECTOR, "input:not([type=hidden]), select, textarea"):
            fid = field.get_attribute("id")
            labelled = fid and driver.find_elements(By.CSS_SELECTOR, 'label[for="%s"]' % fid)
            check(bool(labelled), "%s: field %s has no label" % (name, field.get_attribute("name")))
        check(not driver.find_elements(By.TAG_NAME, "script"), name + ": has a script")

    def shoot(name):
        """Checks the page, then shoots it whole at phone and desktop widths."""
        page_checks(name)
        for width, suffix in ((390, "phone"), (1280, "desktop")):
            driver.set_window_size(width, 900)
            height = driver.execute_script("return document.documentElement.scrollHeight")
            driver.set_window_size(width, min(max(height, 600), 6000))
            driver.save_screenshot(os.path.join(shots, "portal_%s_%s.png" % (name, suffix)))
            scroll = driver.execute_script("return document.documentElement.scrollWidth")
            check(scroll <= width + 1, "%s at %d px: %d px wide" % (name, width, scroll))
        driver.set_window_size(1280, 900)

    def text():
        return driver.find_element(By.TAG_NAME, "body").text

    def fill(field_id, value):
        element = driver.find_element(By.ID, field_id)
        element.clear()
        element.send_keys(value)

    def loaded_after(action):
        """Runs the action and waits for the page it opens."""
        old = driver.find_element(By.TAG_NAME, "html")
        action()
        def replaced(_):
            # The old page's node is gone. While the browser swaps documents, asking for it may also fail
            # with an inspector error ("Node with given id does not belong to the document"): gone as well.
            try:
                old.is_enabled()
                return False
            except WebDriverException:
                return True
        WebDriverWait(driver, 30).until(replaced)

    def submit(form_action):
        loaded_after(lambda: driver.find_element(
            By.CSS_SELECTOR, 'form[action="%s"] button[type=submit]' % form_action).click())

    def follow(link_text):
        loaded_after(lambda: driver.find_element(By.LINK_TEXT, link_text).click())

    # --- The teacher.
    driver.get(url + "web/profesorado")
    shoot("teacher_login")
    fill("email", "pilar@example.org")
    fill("password", "clave-profe")
    submit("/web/profesorado/entrar")
    body = text()
    check("Marta Ruiz" in body and marta_code in body, "class list: Marta and her code")
    check("07/03/2026 17:45" in body, "class list: last activity day first")
    check(unit_a["nombre"] in body, "class progress: unit by name")
    shoot("teacher_class")
    follow("Marta Ruiz")
    body = text()
    total = unit_a["NumFichasAResolver"]
    check("%d de %d" % (total, total) in body and "Completada" in body, "student: stars out of the total")
    check("3 de %d" % unit_b["NumFichasAResolver"] in body, "student: started unit")
    shoot("teacher_student")
    # A reinforcement from the list.
    driver.find_element(By.CSS_SELECTOR, "details summary").click()
    box = driver.find_element(By.CSS_SELECTOR, 'input[name="u.%s"]' % unit_b["id"])
    driver.find_element(By.CSS_SELECTOR, 'label[for="%s"]' % box.get_attribute("id")).click()
    check(box.is_selected(), "reinforcement box ticked")
    loaded_after(lambda: box.find_element(By.XPATH, "ancestor::form").find_element(
        By.CSS_SELECTOR, "button[type=submit]").click())
    check("Refuerzo guardado." in text(), "reinforcement saved")
    shoot("teacher_reinforcement")
    with urllib.request.urlopen(url + "fenda/getRefuerzosFenda/%s/tavol" % marta_id) as r:
        given = json.loads(r.read().decode())["REFUERZOS"]
    check([g["slotId"] for g in given] == [unit_b["id"]], "the game reads the reinforcement: %s" % given)
    # A new student.
    follow("← Volver a la clase")
    fill("alumnos", "Nora Vidal")
    submit("/web/profesorado/alumnos")
    check("Alumnos añadidos: 1." in text() and "Nora Vidal" in text(), "student added")
    follow("Tarjetas con los códigos")
    check(marta_code in text(), "cards: codes")
    shoot("teacher_cards")
    driver.get(url + "web/profesorado/contrasena")
    shoot("teacher_password")
    # The language switch.
    driver.get(url + "web/profesorado")
    follow("Valencià")
    check(driver.find_element(By.TAG_NAME, "h1").text == "Professorat", "Valencian heading")
    shoot("teacher_class_va")
    follow("English")
    check(driver.find_element(By.TAG_NAME, "h1").text == "Teachers", "English heading")
    follow("Español")
    submit("/web/salir")
    check(driver.find_elements(By.ID, "password"), "teacher signed out")
    driver.get(url + "web/olvido?para=profesorado")
    shoot("forgotten")

    # --- The family.
    driver.get(url + "web/familia")
    shoot("family_login")
    fill("email", "familia@example.org")
    fill("password", "secreto123")
    submit("/web/familia/entrar")
    body = text()
    check(unit_a["nombre"] in body and "4 de %d" % total in body, "family: unit by name, stars out of total")
    check("12 puntos" in body, "family: robot points")
    shoot("family")
    driver.find_element(By.PARTIAL_LINK_TEXT, "(JSON)").click()
    exported = os.path.join(downloads, "tavol-datos.json")
    deadline = time.monotonic() + 30
    while not os.path.exists(exported) and time.monotonic() < deadline:
        time.sleep(0.1)
    check(os.path.exists(exported), "export downloaded")
    if os.path.exists(exported):
        with open(exported, encoding="utf-8") as f:
            data = json.load(f)
        check(data["cuenta"]["email"] == "familia@example.org" and len(data["jugadores"]) == len(players),
              "export: the account and its players")
    Select(driver.find_element(By.ID, "jugador")).select_by_index(0)
    fill("clave-jugador", "secreto123")
    submit("/web/familia/borrar-jugador")
    check("Jugador borrado" in text(), "player deleted")
    fill("clave-cuenta", "secreto123")
    submit("/web/familia/borrar-cuenta")
    check(driver.find_element(By.TAG_NAME, "h1").text == "Cuenta borrada", "account deleted")
    shoot("family_deleted")
    for name, path in (("privacy", "web/privacidad"), ("change_password", "web/cambiar-contrasena")):
        driver.get(url + path)
        shoot(name)

    # The database holds nothing of the account.
    db = sqlite3.connect(os.path.join(work, "data", "tavol.db"))
    ids = [account_id] + players
    marks = ",".join("?" * len(ids))
    for table, column in (("accounts", "id"), ("students", "id"), ("students", "account"), ("progress", "student"),
                          ("won_items", "student"), ("robot_sessions", "student"), ("reinforcements", "student"),
                          ("journal", "student"), ("tokens", "subject"), ("reset_links", "account")):
        n = db.execute("SELECT COUNT(*) FROM %s WHERE %s IN (%s)" % (table, column, marks), ids).fetchone()[0]
        check(n == 0, "%s still holds %d rows of the account" % (table, n))
    n = db.execute("SELECT COUNT(*) FROM accounts WHERE email_key = 'familia@example.org'").fetchone()[0]
    check(n == 0, "the e-mail is still stored")
    n = db.execute("SELECT COUNT(*) FROM students WHERE id = ?", (marta_id,)).fetchone()[0]
    check(n == 1, "the school's student is kept")
finally:
    if driver:
        driver.quit()
    server.terminate()
    server.wait()
    shutil.rmtree(work, ignore_errors=True)

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("portal ok: screenshots in", shots)

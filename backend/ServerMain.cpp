#include "backend/ServerMain.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "backend/Api.h"
#include "backend/Catalogue.h"
#include "backend/ConfigFile.h"
#include "backend/Crypto.h"
#include "backend/HttpServer.h"
#include "backend/Mailer.h"
#include "backend/Store.h"

namespace tavol_backend {

namespace {

constexpr const char* kUsage = R"(Uso: tavol-server [opciones]
       tavol-server admin [--data-dir DIR | --database URL] [--create] ORDEN ...

El servidor REST y de contenido del juego.

Opciones del servidor:
  --host ADDR           direccion donde escuchar (127.0.0.1)
  --port N              puerto (8080; 0 = uno libre)
  --data-dir DIR        carpeta de datos: base de datos y correos (./tavol-data)
  --database URL        base de datos: sqlite:RUTA (por defecto sqlite:DATA/tavol.db) o
                        postgresql://USUARIO@HOST:PUERTO/BASE (la contrasena mejor en PGPASSWORD o
                        ~/.pgpass; ?pool_size=N conexiones, 8 por defecto)
  --durability MODE     normal (por defecto: no se pierde nada si se mata el proceso) o full
                        (tampoco si se cae la maquina; un fsync por escritura)
  --content DIR         catalogo construido que se sirve en /content/ (por defecto el de la compilacion)
  --public-url URL      direccion publica para enlaces de correos y paginas (http://HOST:PORT/)
  --smtp-url URL        servidor de correo, p. ej. smtp://localhost:25 o smtps://usuario:clave@host
  --mail-from ADDR      remitente de los correos (no-reply@localhost)
  --mail-dir DIR        sin SMTP, cada correo se escribe aqui como .eml (DATA/mail)
  --create-project ID   crea el proyecto al arrancar si no existe (se puede repetir)
  --threads N           hilos que ejecutan las peticiones (uno por nucleo); las conexiones abiertas
                        no ocupan ninguno
  --io-threads N        hilos que llevan los sockets (0 = segun los nucleos)
  --hash-threads N      hilos para las peticiones que calculan una contrasena (2); hasta 64 esperan,
                        las demas reciben "el servidor esta ocupado" (CODE -12)
  --max-connections N   conexiones abiertas a la vez (20000); las siguientes se cierran al momento
  --header-timeout S    segundos para recibir la cabecera entera de una peticion (10)
  --body-timeout S      segundos para recibir la peticion entera, desde su primer byte (30)
  --idle-timeout S      segundos que una conexion puede esperar sin peticion (5; 1 si hay muchas)
  --trusted-proxy ADDR  balanceador de carga del que se cree la cabecera X-Forwarded-For para saber la
                        direccion del cliente (se puede repetir)
  --max-body BYTES      tamano maximo de una peticion (65536)
  --bench-noop          anade POST /bench/noop, que contesta sin hacer nada (para medir)
  --config FICHERO      fichero de configuracion (por defecto /etc/tavol/tavol-server.conf, si existe;
                        "" = ninguno): una "clave = valor" por linea con los nombres de las opciones
                        sin "--" (bench-noop = true), las repetibles repitiendo la clave, "#" comenta
                        la linea; lo que diga la linea de ordenes vale mas
  --help                esta ayuda

Ordenes de administracion (sobre una base de datos que ya existe; --create la crea si falta, y
create-project tambien, avisando):
  create-project ID
  create-school PROYECTO NOMBRE                  escribe el id del colegio
  create-teacher COLEGIO NOMBRE EMAIL            lee la contrasena de la primera linea de la entrada
  create-students COLEGIO NOMBRE [NOMBRE ...]    escribe codigo, id y nombre de cada alumno
  list-students COLEGIO
  set-reinforcement ALUMNO [SLOT:CURSO ...]      ALUMNO es su id o su codigo; sin slots, los borra; con
                                                 --content, solo unidades de ese catalogo y de su curso
  reset-password PROYECTO EMAIL                  de una familia o de un profesor del proyecto; lee la nueva
                                                 contrasena de la primera linea de la entrada
  backup FICHERO                                 copia coherente de la base de datos, tambien en marcha;
                                                 se escribe aparte y sustituye a FICHERO solo al terminar
                                                 (nunca puede ser la propia base de datos)
)";

constexpr const char* kDefaultConfigFile = "/etc/tavol/tavol-server.conf";

std::atomic<HttpServer*> running{nullptr};
bool stopRequested = false;  // guarded by runningMutex
std::mutex runningMutex;

struct Options {
  std::string host = "127.0.0.1";
  int port = 8080;
  std::filesystem::path dataDir = "tavol-data";
  std::string database;
  std::string durability = "normal";
  std::optional<std::filesystem::path> content;
  std::string publicUrl;
  std::string smtpUrl;
  std::string mailFrom = "no-reply@localhost";
  std::filesystem::path mailDir;
  std::vector<std::string> createProjects;
  std::vector<std::string> trustedProxies;
  int threads = 0;  // one per core
  int hashThreads = 2;
  int ioThreads = 0;
  std::size_t maxConnections = 20000;
  double headerTimeout = 10;
  double bodyTimeout = 30;
  double idleTimeout = 5;
  std::size_t maxBody = 64 * 1024;
  bool help = false;
  bool benchNoop = false;
  bool create = false;                          // admin: make the database when there is none
  std::optional<std::filesystem::path> config;  // --config; none given: the default file when it exists
  std::set<std::string> given;                  // the options set (names without "--")
  std::vector<std::string> rest;                // admin command and its arguments
};

// The options that take a value (all of them can be set in the configuration file too).
const std::set<std::string> kWithValue = {"--host",
                                          "--port",
                                          "--data-dir",
                                          "--database",
                                          "--durability",
                                          "--content",
                                          "--public-url",
                                          "--smtp-url",
                                          "--mail-dir",
                                          "--create-project",
                                          "--threads",
                                          "--max-body",
                                          "--mail-from",
                                          "--trusted-proxy",
                                          "--hash-threads",
                                          "--io-threads",
                                          "--max-connections",
                                          "--header-timeout",
                                          "--body-timeout",
                                          "--idle-timeout",
                                          "--config"};

bool ParseInt(const std::string& text, long long min, long long max, long long& value) {
  try {
    std::size_t used = 0;
    value = std::stoll(text, &used);
    return used == text.size() && value >= min && value <= max;
  } catch (...) {
    return false;
  }
}

bool ParseSeconds(const std::string& text, double& value) {
  try {
    std::size_t used = 0;
    value = std::stod(text, &used);
    return used == text.size() && value >= 0.01 && value <= 86400;
  } catch (...) {
    return false;
  }
}

bool Parse(const std::vector<std::string>& args, std::size_t from, Options& o, std::string& error,
           bool admin) {
  for (std::size_t i = from; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (name.rfind("--", 0) == 0 && name.find('=') != std::string::npos) {
      value = name.substr(name.find('=') + 1);
      name = name.substr(0, name.find('='));
    }
    if (name == "--help" || name == "-h") {
      o.help = true;
      continue;
    }
    if (name == "--bench-noop") {
      o.given.insert("bench-noop");
      o.benchNoop = true;
      continue;
    }
    if (admin && name == "--create") {
      o.create = true;
      continue;
    }
    if (!kWithValue.count(name)) {
      if (admin && name.rfind("--", 0) != 0) {
        o.rest.assign(args.begin() + static_cast<long>(i), args.end());
        return true;
      }
      error = "opcion desconocida: " + name;
      return false;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        error = "falta el valor de " + name;
        return false;
      }
      value = args[++i];
    }
    o.given.insert(name.substr(2));
    long long n = 0;
    if (name == "--config")
      o.config = *value;
    else if (name == "--host")
      o.host = *value;
    else if (name == "--port") {
      if (!ParseInt(*value, 0, 65535, n)) return error = "puerto no valido: " + *value, false;
      o.port = static_cast<int>(n);
    } else if (name == "--data-dir")
      o.dataDir = *value;
    else if (name == "--database")
      o.database = *value;
    else if (name == "--durability") {
      if (*value != "normal" && *value != "full") return error = "--durability es normal o full", false;
      o.durability = *value;
    } else if (name == "--content")
      o.content = *value;
    else if (name == "--public-url")
      o.publicUrl = *value;
    else if (name == "--smtp-url")
      o.smtpUrl = *value;
    else if (name == "--mail-from")
      o.mailFrom = *value;
    else if (name == "--mail-dir")
      o.mailDir = *value;
    else if (name == "--create-project")
      o.createProjects.push_back(*value);
    else if (name == "--trusted-proxy")
      o.trustedProxies.push_back(*value);
    else if (name == "--threads") {
      if (!ParseInt(*value, 1, 4096, n)) return error = "--threads no valido (1 a 4096)", false;
      o.threads = static_cast<int>(n);
    } else if (name == "--io-threads") {
      if (!ParseInt(*value, 0, 64, n)) return error = "--io-threads no valido (0 a 64)", false;
      o.ioThreads = static_cast<int>(n);
    } else if (name == "--hash-threads") {
      if (!ParseInt(*value, 1, 256, n)) return error = "--hash-threads no valido (1 a 256)", false;
      o.hashThreads = static_cast<int>(n);
    } else if (name == "--max-connections") {
      if (!ParseInt(*value, 1, 10000000, n)) return error = "--max-connections no valido", false;
      o.maxConnections = static_cast<std::size_t>(n);
    } else if (name == "--header-timeout" || name == "--body-timeout" || name == "--idle-timeout") {
      double seconds = 0;
      if (!ParseSeconds(*value, seconds))
        return error = name + " no valido (segundos, p. ej. 10 o 0.5)", false;
      (name == "--header-timeout" ? o.headerTimeout
       : name == "--body-timeout" ? o.bodyTimeout
                                  : o.idleTimeout) = seconds;
    } else if (name == "--max-body") {
      if (!ParseInt(*value, 1024, 64LL << 20, n)) return error = "--max-body no valido", false;
      o.maxBody = static_cast<std::size_t>(n);
    }
  }
  return true;
}

// The SQLite file a database URL names; none for PostgreSQL.
std::optional<std::filesystem::path> SqliteFile(const Options& o) {
  if (o.database.empty()) return o.dataDir / "tavol.db";
  if (o.database.rfind("postgres", 0) == 0) return std::nullopt;
  std::string path = o.database;
  if (path.rfind("sqlite://", 0) == 0)
    path = path.substr(9);
  else if (path.rfind("sqlite:", 0) == 0)
    path = path.substr(7);
  else if (path.find("://") != std::string::npos)
    return std::nullopt;  // OpenStore refuses it with its own message
  return std::filesystem::path(path.substr(0, path.find('?')));
}

std::unique_ptr<Store> Open(const Options& o) {
  std::string url = o.database;
  if (url.empty()) {
    std::filesystem::create_directories(o.dataDir);
    url = "sqlite:" + (o.dataDir / "tavol.db").string();
  }
  // PostgreSQL's own settings decide its durability (synchronous_commit); the option is SQLite's.
  const bool postgres = url.rfind("postgres", 0) == 0;
  if (o.durability == "full" && !postgres && url.find('?') == std::string::npos) url += "?synchronous=full";
  return OpenStore(url);
}

std::string FirstLine(std::istream& in) {
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<Student> FindStudentArg(Store& store, const std::string& idOrCode) {
  if (auto s = store.FindStudent(idOrCode)) return s;
  std::string code = idOrCode;
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return store.FindStudentByCode(code);
}

int Admin(const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  if (o.rest.empty()) {
    err << "tavol-server admin: falta la orden (ver --help)\n";
    return 2;
  }
  const std::string& command = o.rest[0];
  const std::vector<std::string> a(o.rest.begin() + 1, o.rest.end());
  auto need = [&](std::size_t n, const char* usage) {
    if (a.size() < n) {
      err << "uso: tavol-server admin " << command << " " << usage << "\n";
      return false;
    }
    return true;
  };
  // A mistyped folder or file must not become a new, empty database: only asked for, or when the command
  // is the one that sets a server up (it says so).
  const auto file = SqliteFile(o);
  const bool missing = file && !std::filesystem::exists(*file);
  if (missing && !o.create && command != "create-project") {
    err << "tavol-server admin: no hay ninguna base de datos en " << file->string()
        << (o.database.empty() ? " (revisa --data-dir)" : " (revisa --database)")
        << "; para crear una nueva, anade --create\n";
    return 1;
  }
  // Run by root on a data folder that belongs to a service's user (the package's, /var/lib/tavol under
  // DynamicUser): work as that user inside the folder, so that the database and the files SQLite makes
  // beside it stay the service's.
  Options asOwner = o;
  struct stat folder {};
  if (geteuid() == 0 && o.database.empty() && stat(o.dataDir.c_str(), &folder) == 0 && folder.st_uid != 0) {
    if (chdir(o.dataDir.c_str()) != 0 || setgroups(0, nullptr) != 0 || setgid(folder.st_gid) != 0 ||
        setuid(folder.st_uid) != 0) {
      err << "tavol-server admin: no se puede trabajar como el dueno de " << o.dataDir.string() << "\n";
      return 1;
    }
    asOwner.dataDir = ".";
  }
  std::unique_ptr<Store> store = Open(asOwner);
  if (missing) err << "tavol-server admin: base de datos nueva creada en " << file->string() << "\n";
  if (command == "create-project") {
    if (!need(1, "ID")) return 2;
    if (a[0].empty() || a[0].size() > 128) return err << "id de proyecto no valido\n", 2;
    out << (store->CreateProject(a[0]) ? "proyecto creado: " : "el proyecto ya existia: ") << a[0] << "\n";
    return 0;
  }
  if (command == "create-school") {
    if (!need(2, "PROYECTO NOMBRE")) return 2;
    if (!store->ProjectExists(a[0])) return err << "no existe el proyecto " << a[0] << "\n", 1;
    out << store->CreateSchool(a[0], a[1]).id << "\n";
    return 0;
  }
  if (command == "create-teacher") {
    if (!need(3, "COLEGIO NOMBRE EMAIL")) return 2;
    if (!store->FindSchool(a[0])) return err << "no existe el colegio " << a[0] << "\n", 1;
    const std::string password = FirstLine(in);
    if (password.size() < 8)
      return err << "la contrasena (primera linea de la entrada) necesita 8 caracteres\n", 2;
    Teacher t;
    t.schoolId = a[0];
    t.name = a[1];
    t.email = a[2];
    t.passwordHash = Crypto::HashPassword(password);
    out << store->CreateTeacher(t).id << "\n";
    return 0;
  }
  if (command == "create-students") {
    if (!need(2, "COLEGIO NOMBRE [NOMBRE ...]")) return 2;
    if (!store->FindSchool(a[0])) return err << "no existe el colegio " << a[0] << "\n", 1;
    for (std::size_t i = 1; i < a.size(); ++i) {
      const Student s = store->CreateSchoolStudent(a[0], a[i], "");
      out << s.code << "\t" << s.id << "\t" << s.name << "\n";
    }
    return 0;
  }
  if (command == "list-students") {
    if (!need(1, "COLEGIO")) return 2;
    for (const Student& s : store->StudentsOfSchool(a[0])) {
      out << s.code << "\t" << s.id << "\t" << s.name << "\t" << s.lastUpdate << "\n";
    }
    return 0;
  }
  if (command == "set-reinforcement") {
    if (!need(1, "ALUMNO [SLOT:CURSO ...]")) return 2;
    const auto student = FindStudentArg(*store, a[0]);
    if (!student) return err << "no existe el alumno " << a[0] << "\n", 1;
    std::vector<Reinforcement> slots;
    for (std::size_t i = 1; i < a.size(); ++i) {
      const auto colon = a[i].rfind(':');
      long long course = 0;
      if (colon == std::string::npos || colon == 0 || !ParseInt(a[i].substr(colon + 1), 1, 6, course)) {
        err << "se espera SLOT:CURSO (curso 1 a 6): " << a[i] << "\n";
        return 2;
      }
      slots.push_back({a[i].substr(0, colon), static_cast<int>(course)});
    }
    // With --content, every slot must be one of that catalogue's, of its year.
    if (o.content) {
      std::vector<std::string> warnings;
      const Catalogue catalogue = Catalogue::Load(*o.content, warnings);
      if (catalogue.units().empty())
        return err << "el catalogo de " << o.content->string() << " no tiene unidades\n", 2;
      for (const Reinforcement& r : slots) {
        const CatalogueUnit* unit = catalogue.FindUnit(r.slotId);
        if (!unit) return err << "esa unidad no esta en el catalogo: " << r.slotId << "\n", 2;
        if (unit->course != r.course)
          return err << r.slotId << " es de " << unit->course << "º, no de " << r.course << "º\n", 2;
      }
    }
    store->SetReinforcements(student->id, slots);
    out << slots.size() << " slots de refuerzo para " << student->id << "\n";
    return 0;
  }
  if (command == "reset-password") {
    if (!need(2, "PROYECTO EMAIL")) return 2;
    const auto account = store->FindAccountByEmail(a[0], a[1]);
    // A teacher of one of the project's schools when no family account has the e-mail.
    std::optional<Teacher> teacher;
    if (!account) {
      for (const Teacher& t : store->TeachersWithEmail(a[1])) {
        const auto school = store->FindSchool(t.schoolId);
        if (school && school->project == a[0]) teacher = t;
      }
    }
    if (!account && !teacher)
      return err << "no hay ninguna cuenta ni profesor con ese e-mail en " << a[0] << "\n", 1;
    const std::string password = FirstLine(in);
    if (password.size() < 8)
      return err << "la contrasena (primera linea de la entrada) necesita 8 caracteres\n", 2;
    if (account) {
      store->SetPassword(account->id, Crypto::HashPassword(password));
    } else {
      store->SetTeacherPassword(teacher->id, Crypto::HashPassword(password));
    }
    out << "contrasena cambiada; sesiones cerradas\n";
    return 0;
  }
  if (command == "backup") {
    if (!need(1, "FICHERO")) return 2;
    try {
      store->Backup(a[0]);
    } catch (const StoreError& e) {
      err << "tavol-server admin: " << e.what() << "\n";
      return 1;
    }
    out << "copia escrita en " << a[0] << "\n";
    return 0;
  }
  err << "orden desconocida: " << command << " (ver --help)\n";
  return 2;
}

int Serve(const Options& o, std::ostream& out, std::ostream& err) {
  std::unique_ptr<Store> store = Open(o);
  for (const std::string& project : o.createProjects) store->CreateProject(project);

  std::filesystem::path contentDir;
  if (o.content) {
    contentDir = *o.content;
  } else {
    // Installed: the game package's catalogue, /usr/share/tavol/catalogue beside /usr/bin; else the build's.
    std::error_code ec;
    const auto installed = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() /
                           "share" / "tavol" / "catalogue";
    if (!ec && std::filesystem::exists(installed / "manifest.json", ec)) contentDir = installed;
#ifdef TAVOL_BUNDLED_CATALOGUE_DIR
    else if (std::filesystem::is_directory(TAVOL_BUNDLED_CATALOGUE_DIR))
      contentDir = TAVOL_BUNDLED_CATALOGUE_DIR;
#endif
  }
  Catalogue catalogue = Catalogue::BuiltIn();
  if (!contentDir.empty()) {
    if (!std::filesystem::is_directory(contentDir)) {
      err << "tavol-server: no existe la carpeta de contenido " << contentDir << "\n";
      return 2;
    }
    std::vector<std::string> warnings;
    catalogue = Catalogue::Load(contentDir, warnings);
    for (const auto& w : warnings) err << "tavol-server: ATENCION: " << w << "\n";
  } else {
    err << "tavol-server: ATENCION: sin catalogo; no se sirve /content/ y los jugadores nuevos son los "
           "propios\n";
  }

  std::unique_ptr<Mailer> mailer;
  if (!o.smtpUrl.empty()) {
    mailer = MakeSmtpMailer(o.smtpUrl, o.mailFrom);
  } else {
    mailer = MakeFolderMailer(o.mailDir.empty() ? o.dataDir / "mail" : o.mailDir, o.mailFrom);
  }

  HttpSettings http;
  http.host = o.host;
  http.port = o.port;
  http.contentDir = contentDir;
  http.threads = o.threads;
  http.maxBodyBytes = o.maxBody;
  http.hashThreads = o.hashThreads;
  http.ioThreads = o.ioThreads;
  http.maxConnections = o.maxConnections;
  auto ms = [](double seconds) { return std::chrono::milliseconds(std::llround(seconds * 1000)); };
  http.headerTimeout = ms(o.headerTimeout);
  http.bodyTimeout = ms(o.bodyTimeout);
  http.idleTimeout = ms(o.idleTimeout);
  http.idleTimeoutUnderPressure = std::min(http.idleTimeout, std::chrono::milliseconds(1000));
  http.benchNoop = o.benchNoop;
  http.trustedProxies = o.trustedProxies;

  // The public URL is known once the port is: the API learns it after binding, before serving.
  const ApiSettings settings;
  Api api(*store, catalogue, *mailer, settings);
  WebPortal portal(*store, api);
  HttpServer server(api, portal, http, err);
  std::string error;
  if (!server.Bind(error)) return err << "tavol-server: " << error << "\n", 1;
  const std::string host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
  std::string publicUrl =
      o.publicUrl.empty() ? "http://" + host + ":" + std::to_string(server.port()) + "/" : o.publicUrl;
  if (publicUrl.back() != '/') publicUrl += '/';
  api.SetPublicUrl(publicUrl);
  {
    std::lock_guard lock(runningMutex);
    if (stopRequested) return 0;
    running = &server;
  }
  out << "listening on http://" << host << ":" << server.port() << "/" << std::endl;
  const bool ok = server.Run();
  {
    std::lock_guard lock(runningMutex);
    running = nullptr;
  }
  err << "tavol-server: parado\n";
  return ok ? 0 : 1;
}

ConfigKeys ConfigFileKeys() {
  ConfigKeys keys;
  for (const std::string& name : kWithValue) {
    if (name != "--config") keys.withValue.insert(name.substr(2));
  }
  keys.switches = {"bench-noop"};
  return keys;
}

// The settings of the configuration file under those of the command line: the file's first, then the
// command line's again, leaving out of the file every option the command line sets.
bool ApplyConfigFile(const std::vector<std::string>& args, bool admin, Options& o, std::string& error) {
  std::filesystem::path file = kDefaultConfigFile;
  if (o.config) {
    if (o.config->empty()) return true;
    file = *o.config;
  } else if (!std::filesystem::exists(file)) {
    return true;
  }
  std::vector<ConfigEntry> entries;
  if (!ReadConfigFile(file, ConfigFileKeys(), entries, error)) return false;
  Options merged;
  for (const ConfigEntry& entry : entries) {
    const std::vector<std::string> one = ConfigArguments({entry}, o.given);
    std::vector<std::string> withProgram = {"tavol-server"};
    withProgram.insert(withProgram.end(), one.begin(), one.end());
    if (!Parse(withProgram, 1, merged, error, false)) {
      error = file.string() + ":" + std::to_string(entry.line) + ": " + error;
      return false;
    }
  }
  if (!Parse(args, admin ? 2 : 1, merged, error, admin)) return false;
  o = std::move(merged);
  return true;
}

}  // namespace

ConfigKeys ServerConfigKeys() { return ConfigFileKeys(); }

std::optional<std::string> DescribeOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  const bool admin = args.size() > 1 && args[1] == "admin";
  if (!Parse(args, admin ? 2 : 1, o, error, admin) || !ApplyConfigFile(args, admin, o, error))
    return std::nullopt;
  std::ostringstream d;
  auto list = [](const std::vector<std::string>& values) {
    std::string joined;
    for (const auto& v : values) joined += (joined.empty() ? "" : ",") + v;
    return joined;
  };
  d << "host=" << o.host << "\nport=" << o.port << "\ndata-dir=" << o.dataDir.string()
    << "\ndatabase=" << o.database << "\ndurability=" << o.durability
    << "\ncontent=" << (o.content ? o.content->string() : "") << "\npublic-url=" << o.publicUrl
    << "\nsmtp-url=" << o.smtpUrl << "\nmail-from=" << o.mailFrom << "\nmail-dir=" << o.mailDir.string()
    << "\ncreate-project=" << list(o.createProjects) << "\ntrusted-proxy=" << list(o.trustedProxies)
    << "\nthreads=" << o.threads << "\nhash-threads=" << o.hashThreads << "\nio-threads=" << o.ioThreads
    << "\nmax-connections=" << o.maxConnections << "\nheader-timeout=" << o.headerTimeout
    << "\nbody-timeout=" << o.bodyTimeout << "\nidle-timeout=" << o.idleTimeout << "\nmax-body=" << o.maxBody
    << "\nbench-noop=" << o.benchNoop << "\ncommand=" << list(o.rest) << "\n";
  return d.str();
}

void RequestStop() {
  std::lock_guard lock(runningMutex);
  stopRequested = true;
  if (HttpServer* s = running.load()) s->Stop();
}

int ServerMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::istream& in) {
  if (!Crypto::Init()) {
    err << "tavol-server: libsodium no se ha podido iniciar\n";
    return 1;
  }
  Options o;
  std::string error;
  const bool admin = args.size() > 1 && args[1] == "admin";
  if (!Parse(args, admin ? 2 : 1, o, error, admin) || !ApplyConfigFile(args, admin, o, error)) {
    err << "tavol-server: " << error << "\n(ver tavol-server --help)\n";
    return 2;
  }
  if (o.help) {
    out << kUsage;
    return 0;
  }
  try {
    return admin ? Admin(o, out, err, in) : Serve(o, out, err);
  } catch (const StoreError& e) {
    err << "tavol-server: " << e.what() << "\n";
    return 1;
  } catch (const std::filesystem::filesystem_error& e) {
    err << "tavol-server: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace tavol_backend

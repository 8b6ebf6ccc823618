// Renders a template against a data file through the Norvane library and prints one line per page:
// its number and how many render objects it holds.
//   embed TEMPLATE.json DATA.json
#include <cstdio>

#include <norvane/Accessors.h>
#include <norvane/Json.h>
#include <norvane/host/DocumentRun.h>
#include <norvane/output/TDocumentoRenderizable.h>

using namespace nv;

int main(int argc, char** argv) {
  if (argc != 3) return std::fprintf(stderr, "usage: embed TEMPLATE.json DATA.json\n"), 2;
  const Value plantilla = ReadJsonFile(argv[1]);
  if (!plantilla.IsHash()) return std::fprintf(stderr, "cannot read the template\n"), 1;

  // One run places every detail record, page after page; the data file is read as the run needs it.
  DocumentRun run(plantilla);
  run.SetArchivoDatos(argv[2]);
  DocumentRun::Resultado result = run.Ejecutar();
  if (!result.cError.empty()) return std::fprintf(stderr, "%s\n", result.cError.c_str()), 1;
  if (!result.documento) return std::fprintf(stderr, "the run was cancelled\n"), 1;
  const int64_t total = ValueInt(result.documento->TotalPaginas());
  for (int64_t page = 1; page <= total; ++page) {
    // Pages are read one at a time: a long run keeps its pages spooled on disk.
    const Value objects = HGet(result.documento->GetPagina(Value::Int(page)), "objetos");
    std::printf("page %lld: %zu objects\n", static_cast<long long>(page), objects.Len());
  }
  std::printf("%zu warnings\n", result.avisos.Len());
  result.documento->End();  // deletes the spool files
  return 0;
}

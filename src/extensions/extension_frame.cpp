/*
 * Runs the start or end function that each extension file names, package by package and file by
 * file, and stops at the first failure. Both entry points share RunFunctions, which tries a script
 * first and then the package's own functions through Extension_Call. That call looks ids up in the
 * tables of Extension_Prepare, so preparation has to come before.
 */
#include "extensions/extension_frame.h"

#include <cstdio>

#include "extensions/extension_packages.h"
#include "extensions/extension_services.h"
#include "foundation/console.h"
#include "foundation/report_name.h"
#include "foundation/value.h"
#include "interpreter/scripts.h"

namespace {

SExtensionInstanceHooks g_instanceHooks;

// The temporary self and other of one function run.
class CTemporaryInstance {
 public:
  // Without a create hook, or when it answers null, the function runs with no instance and the
  // destructor has nothing to release.
  CTemporaryInstance() : m_instance(g_instanceHooks.create ? g_instanceHooks.create() : nullptr) {}
  ~CTemporaryInstance() {
    if (m_instance && g_instanceHooks.destroy) g_instanceHooks.destroy(m_instance);
  }
  // A copy would release the same instance twice.
  CTemporaryInstance(const CTemporaryInstance&) = delete;
  CTemporaryInstance& operator=(const CTemporaryInstance&) = delete;
  CObjectBase* Get() const { return m_instance; }

 private:
  CObjectBase* m_instance;
};

bool RunFunctions(bool init) {
  for (size_t p = 0; p < Extension_Packages.size(); ++p) {
    CExtensionPackage* package = Extension_Packages[p].get();
    if (!package) continue;
    for (size_t f = 0; f < package->files.size(); ++f) {
      CExtensionFile* file = package->files[f].get();
      if (!file) continue;
      const char* name = ExtensionText_Get(init ? file->initName : file->finalName);
      if (!name || !*name) continue;
      CTemporaryInstance instance;
      SValue result{};  // the real 0
      const int script = Script_Find(name);
      if (script >= 0) {
        SScriptArguments arguments{0, nullptr};
        const bool ok = Script_Perform(script, instance.Get(), instance.Get(), 0, &result, &arguments);
        // Cleared before ok is tested, so that the failing path releases it as well.
        SValue_Clear(result);
        if (!ok) {
          Error_Show(ErrorLast && ErrorLast->m_pString ? ErrorLast->m_pString : "", true);
          return false;
        }
        continue;
      }
      // Just this package is searched; a function of that name in another package does not count.
      CExtensionFunction* function = package->FindFunction(name);
      if (!function) {
        char text[kMessageBytes];
        const SReportName shown = Error_ReportName(name, kMessageNameLimit);
        std::snprintf(text, sizeof text, "Could not locate %s function %.*s%s",
                      init ? "initialization" : "finalization", shown.length, shown.text, shown.marker);
        Error_Show(text, true);
        return false;
      }
      // The answer is ignored: a function that preparation left without a callable id is passed
      // over and the run goes on.
      Extension_Call(function->id, 0, nullptr, &result);
      SValue_Clear(result);
    }
  }
  return true;
}

}  // namespace

void Extension_SetInstanceHooks(SExtensionInstanceHooks hooks) { g_instanceHooks = hooks; }

bool Extension_RunInitFunctions() { return RunFunctions(true); }
bool Extension_RunFinalFunctions() { return RunFunctions(false); }

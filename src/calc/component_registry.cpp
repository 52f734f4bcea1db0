// The entry point through which the office creates the extension's components:
// the worksheet functions and the protocol handler of the menu and toolbar.

#include <cppuhelper/factory.hxx>
#include <cppuhelper/implementationentry.hxx>

#include "calc/command_dispatcher.h"
#include "calc/worksheet_functions_component.h"

namespace {

const cppu::ImplementationEntry kEntries[] = {
    {tagwell::calc::CreateFunctions, tagwell::calc::FunctionsImplementationName,
     tagwell::calc::FunctionsServiceNames, cppu::createSingleComponentFactory, nullptr, 0},
    {tagwell::calc::CreateDispatcher, tagwell::calc::DispatcherImplementationName,
     tagwell::calc::DispatcherServiceNames, cppu::createSingleComponentFactory, nullptr, 0},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0}};

}  // namespace

extern "C" SAL_DLLPUBLIC_EXPORT void* component_getFactory(const char* implementationName, void* serviceManager,
                                                           void* registryKey) {
  return cppu::component_getFactoryHelper(implementationName, serviceManager, registryKey, kEntries);
}

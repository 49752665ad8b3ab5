// libLivemend.so's two exports.
#include "plugins/frame/PluginExports.h"
#include "plugins/livemend/OnlineUpdate.h"

KV_PLUGIN_EXPORTS(CKV4631OnlineUpdate)

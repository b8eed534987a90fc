// The add-in's one context object.
#include "AddinContext.h"

TAddinContext& AddinContext() {
    static TAddinContext context;
    return context;
}

// Base of the OpenGL render items: the tie to the device that made them.
#include "render/mvVideoItem_OGL.h"

#include "render/mvVideo_OGL.h"

mvVideoItem_OGL::mvVideoItem_OGL(mvModule* owner, mvVideo_OGL* device, bool link)
    : mvVideoItem(owner, link), device(device), context(mvContextScope::current()), m_maker(device) {
    glItem = this;
}

mvVideo_OGL* mvVideoItem_OGL::liveDevice() const {
    if (context != 0 && !mvPlatformWindow::find(context)) return nullptr;
    return m_maker.get();
}

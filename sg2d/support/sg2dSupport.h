// Everything of the engine support library. Where each name lives:
//   sgMacros.h          SG_FATAL_ASSERT, SG_SAFE_RELEASE, SG_SAFE_RELEASE_NULL, SG_SAFE_RETAIN
//   sgLog.h             sgLog, sgPrintLine
//   sgTypes.h           Color3B, Color4B, Color4F, BlendFunc, sgWHITE, sgBLACK, sgc3, sgc4
//   SGObject.h          SGObject, SGCopying, SGZone, SGScheduleSelector, CallFuncSelector, MenuSelector
//   SGAutoreleasePool.h SGAutoreleasePool, SGPoolManager
//   SGGeometry.h        SGPoint, SGSize, SGRect, sgPoint* functions, sgPoint/Size/RectFromString
//   SGAffineTransform.h SGAffineTransform and its sgAffineTransform* functions
//   sgArray.h           sgArray, sgCArray and their functions, sgNextPowerOfTwo
//   SGArray.h           SGArray, SGARRAY_FOREACH, SGARRAY_FOREACH_REVERSE
//   SGDictionary.h      SGDictionary, SGDictElement, SGDICT_FOREACH
//   SGSet.h             SGSet, SGSetIterator
//   SGString.h          SGString
//   SGValues.h          SGBool, SGInteger, SGFloat, SGDouble
//   SGDataVisitor.h     SGDataVisitor, SGPrettyPrinter
//   sgMath.h            sgmVec3, sgmVec4, sgmQuaternion, sgmPlane, sgmMat3, sgmMat4 and their functions
//   sgGLMatrix.h        sgm_mat4_stack, sgmGL* matrix stacks, SGM_GL_MODELVIEW/PROJECTION/TEXTURE
//   sgUTF.h             UTF-8/16/32 conversions, sgUTF8ToUTF16, sgUTF16ToUTF8, sgIsUnicodeSpace, ...
//   SGUserDefault.h     SGUserDefault
//   SGNotificationCenter.h SGNotificationCenter, SGNotificationObserver
//   SGScriptSupport.h   SGScriptEngineProtocol, SGScriptEngineManager, SGScriptHandlerEntry,
//                       SGTouchScriptHandlerEntry, sgAssertScriptCompatible
//   SGComponent.h       SGComponent, SGComponentContainer
//   SGFileHooks.h       SGFileHooks, sgSetFileHooks (installed by the file utilities)
#pragma once

#include "SGAffineTransform.h"
#include "SGArray.h"
#include "SGAutoreleasePool.h"
#include "SGComponent.h"
#include "SGDataVisitor.h"
#include "SGDictionary.h"
#include "SGFileHooks.h"
#include "SGGeometry.h"
#include "SGNotificationCenter.h"
#include "SGObject.h"
#include "SGScriptSupport.h"
#include "SGSet.h"
#include "SGString.h"
#include "SGUserDefault.h"
#include "SGValues.h"
#include "sgArray.h"
#include "sgGLMatrix.h"
#include "sgLog.h"
#include "sgMacros.h"
#include "sgMath.h"
#include "sgTypes.h"
#include "sgUTF.h"

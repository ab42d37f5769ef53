// @ts-check
// Scripts the shell runs inside the pages of its child web views. Each is a
// self-contained expression; errors inside the page are swallowed.

/**
 * Wraps a script body so that it runs once the page has its document: at
 * once when it does, else when the document is parsed (a script sent right
 * after a load commits may reach a page that has no elements yet).
 * @param {string} cuerpo
 */
function _conDocumento(cuerpo) {
  return (
    `(function(){var f=function(){try{${cuerpo}}catch(e){}};` +
    `if(document.documentElement&&(document.body||document.readyState!=='loading'))f();else document.addEventListener('DOMContentLoaded',f,{once:true});})();`
  );
}

const _CSS_SIN_BARRAS =
  '::-webkit-scrollbar,::-webkit-scrollbar-thumb,::-webkit-scrollbar-track,' +
  '::-webkit-scrollbar-corner,::-webkit-scrollbar-button' +
  '{width:0 !important;height:0 !important;display:none !important}' +
  'html,body{scrollbar-width:none !important}';

/**
 * Page style script: no scrollbars. Unlocked, it removes the pan layer;
 * locked, it adds it once (a transparent full-page layer that scrolls the
 * page by the opposite of a mouse drag).
 * @param {boolean} bloqueado
 */
export function scriptEstiloPagina(bloqueado) {
  const pan = bloqueado
    ? `if(!document.getElementById('mp-pan')){var p=document.createElement('div');p.id='mp-pan';` +
      `p.style.cssText='position:fixed;inset:0;z-index:2147483000;background:transparent;cursor:grab';` +
      `var a=null;p.addEventListener('mousedown',function(e){a={x:e.clientX,y:e.clientY};p.style.cursor='grabbing';e.preventDefault();});` +
      `window.addEventListener('mousemove',function(e){if(!a)return;window.scrollBy(a.x-e.clientX,a.y-e.clientY);a={x:e.clientX,y:e.clientY};});` +
      `window.addEventListener('mouseup',function(){a=null;p.style.cursor='grab';});` +
      `(document.body||document.documentElement).appendChild(p);}`
    : `var q=document.getElementById('mp-pan');if(q)q.remove();`;
  return _conDocumento(
    `var s=document.getElementById('mp-style');` +
      `if(!s){s=document.createElement('style');s.id='mp-style';(document.head||document.documentElement).appendChild(s);}` +
      `s.textContent=${JSON.stringify(_CSS_SIN_BARRAS)};${pan}`,
  );
}

/** Reloads the page inside the same web view (login and storage survive). */
export const SCRIPT_RECARGA = '(function(){try{location.reload();}catch(e){}})();';

/** Plain layout: clears everything the crop layout sets. */
export const SCRIPT_LAYOUT_PLANO = _conDocumento(
  `var d=document.documentElement;d.style.zoom='';d.style.width='';d.style.height='';` +
    `d.style.transform='';d.style.transformOrigin='';if(document.body)document.body.style.overflow='';`,
);

/**
 * Crop layout: the page keeps the viewport of the crop and a transform brings
 * the region to the content area's corner at scale s.
 * @param {{absX:number, absY:number, origWebviewW:number, origWebviewH:number}} crop
 * @param {number} s @param {number} offX @param {number} offY
 */
export function scriptLayoutRecorte(crop, s, offX, offY) {
  const tx = -Number(crop.absX) + offX;
  const ty = -Number(crop.absY) + offY;
  return _conDocumento(
    `var d=document.documentElement;d.style.zoom='';` +
      `d.style.width='${Number(crop.origWebviewW)}px';d.style.height='${Number(crop.origWebviewH)}px';` +
      `window.scrollTo(0,0);d.scrollTop=0;d.scrollLeft=0;if(document.body){document.body.scrollTop=0;document.body.scrollLeft=0;}` +
      `d.style.transformOrigin='0 0';d.style.transform='scale(${s}) translate(${tx}px, ${ty}px)';` +
      `if(document.body)document.body.style.overflow='hidden';`,
  );
}

// Keeps the page's scroll padding as tall as the sticky save bar, so that a
// field reached by Tab is never hidden under it (scheme.css uses it).

export function reserveSaveBarSpace(bar) {
  const update = () => {
    const height = bar.getBoundingClientRect().height;
    document.documentElement.style.setProperty('--save-bar-space', `${Math.ceil(height) + 16}px`);
  };
  new ResizeObserver(update).observe(bar);
  update();
}

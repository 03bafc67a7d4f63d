// Pendra Slides until its window exists: the deck over the real engine with
// the document lifecycle (open, save, save as, versions, recovery copies, the
// close prompt), showing only the slide count.
import type { SlideDeck, SlideDeckInfo } from '../common/engine-types';
import type { AppProps } from './app-props';
import { SLIDES_FORMATS, baseName, extensionOf } from './routing';
import { MORE_ENTRIES, TopBar } from './TopBar';
import { VersionPanel } from './VersionPanel';
import { useDocumentLifecycle } from './use-document-lifecycle';

const NEW_NAME = 'Presentation1.pptx';

/** The title: the name without its extension, " •" when modified. */
export function slidesTitle(name: string, modified: boolean): string {
  const bare = extensionOf(name) ? baseName(name) : name;
  return `${bare}${modified ? ' •' : ''} — Pendra Slides`;
}

/** The format a deck is saved in: pptm keeps its macros, everything else becomes pptx. */
const slidesSaveFormat = (name: string) => (extensionOf(name) === 'pptm' ? 'pptm' : 'pptx');

export function SlidesScreen(props: AppProps) {
  const { platform } = props;
  const { doc, info, status, restore, showHistory, setShowHistory, onaction } = useDocumentLifecycle<SlideDeck, SlideDeckInfo>(props, {
    app: 'slides',
    newName: NEW_NAME,
    create: (engine) => (engine.SlideDeck ? new engine.SlideDeck() : null),
    missingEngine: 'This build has no presentation engine.',
    title: slidesTitle,
    // This build writes PowerPoint files only; an .odp file is saved as a new .pptx.
    savesInPlace: (name, path) => {
      const ext = extensionOf(name);
      return !!path && SLIDES_FORMATS.includes(ext) && ext !== 'odp';
    },
    saveTarget: (name) => {
      const format = slidesSaveFormat(name);
      return { name: `${baseName(name)}.${format}`, label: 'PowerPoint Presentation', format };
    },
    savedText: (outsideChange) => (outsideChange ? 'Saved. Another program had changed this file; that version is in the history.' : 'Saved'),
    savedStatusFor: (outsideChange) => (outsideChange ? 9_000 : 2_500),
    promptHeading: false,
  });

  return (
    <div class="appscreen">
      <TopBar
        app="slides"
        noun="presentation"
        loaded={!!doc.deck}
        offerNew
        offerPrint={false}
        canUndo={!!info?.undo}
        canRedo={!!info?.redo}
        more={MORE_ENTRIES.slides}
        onaction={(a) => void onaction(a)}
      />
      <main class="minimal">
        <h1>Pendra Slides</h1>
        <p class="filename">{doc.name}</p>
        {info && <p>{info.slides === 1 ? '1 slide' : `${info.slides} slides`}</p>}
        <p class="status" role="status">
          {status}
        </p>
      </main>
      {showHistory && doc.guard && doc.deck && (
        <VersionPanel
          platform={platform}
          historyKey={doc.guard.key}
          name={doc.name}
          ext={slidesSaveFormat(doc.name)}
          filterName="PowerPoint Presentation"
          keep={(label) => doc.guard!.keep('named', label)}
          onRestore={restore}
          onClose={() => setShowHistory(false)}
        />
      )}
    </div>
  );
}

#include "app/InformationSwitches.h"

#include "app/ApplicationTexts.h"

namespace vistrel::app {

QString versionText() { return kProductName + u' ' + AppVersion() + u'\n'; }

QString usageText() {
  return QStringLiteral(
      "Utilisation : vistrel [commande...]\n"
      "              vistrel --help | --version\n"
      "\n"
      "Vistrel enregistre la vidéo et le son des webcams, des cartes d'acquisition, des caméscopes DV\n"
      "et des cartes son.\n"
      "\n"
      "Commandes, une par argument, appliquées dans l'ordre une fois la fenêtre prête :\n"
      "  +nom            active une bascule (+fs : plein écran)\n"
      "  -nom            désactive une bascule (-mute : rétablit le son)\n"
      "  /nom            exécute la commande (une bascule change d'état)\n"
      "  /nom=valeur     donne une valeur à la commande (\"/sv=Test Camera\" : la source vidéo)\n"
      "  /q              quitte là où il se trouve dans la liste\n"
      "  /quit           quitte après les autres commandes\n"
      "La fenêtre des raccourcis (touche F11) donne le nom de chaque commande. Les arguments sans\n"
      "préfixe et les noms inconnus sont ignorés.\n"
      "\n"
      "Options :\n"
      "  --help          affiche cette aide et se termine\n"
      "  --version       affiche le nom et la version du programme et se termine\n"
      "\n"
      "Variables d'environnement :\n"
      "  VISTREL_ROOT=<dossier>       toute l'exécution vit dans ce dossier : program/ (Vistrel.ini,\n"
      "                               modules) et home/ (configuration, corbeille, Vidéos, Images)\n"
      "  VISTREL_DEVICES=<fichier>    les périphériques virtuels que décrit ce fichier, et aucun\n"
      "                               vrai ; none : aucun\n"
      "  VISTREL_ANSWERS=oui,non,...  les réponses aux questions, dans l'ordre, sans fenêtre\n"
      "  VISTREL_TRACE=1              la trace de la fenêtre principale sur la sortie d'erreur\n"
      "  QT_LOGGING_RULES=<règles>    les traces d'un module (vistrel.v4l2.debug=true)\n"
      "\n"
      "Préférences :\n"
      "  mode normal     $XDG_CONFIG_HOME/vistrel/hkcu.hive (~/.config/vistrel/hkcu.hive)\n"
      "  mode portable   Vistrel.ini, à côté du programme, dans un dossier où l'on peut écrire\n"
      "Le mode se choisit à la première fermeture, ou dans le panneau Options.\n");
}

std::optional<QString> informationRequested(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    if (argument == u"--help") return usageText();
    if (argument == u"--version") return versionText();
  }
  return std::nullopt;
}

}  // namespace vistrel::app

-- A member reads and writes only the rows of their own teams; an outsider
-- and an anonymous caller read none of them.
begin;
select no_plan();

select is((select string_agg(schemaname || '.' || tablename, ', ') from pg_tables
            where schemaname in ('public', 'private', 'auth') and not rowsecurity),
          null, 'every table has row-level security');
select is((select string_agg(tablename || ':' || privilege_type, ', ') from (
             select table_name as tablename, privilege_type from information_schema.role_table_grants
             where grantee = 'anon' and table_schema in ('public', 'private')) g),
          null, 'the anonymous role has no table privileges');

-- Rows seen: each team has one of each in the fixture.
select is(tests.as_user(who, format('select count(*) from public.%I', tbl)), seen,
          format('%s sees %s rows of %s', who, seen, tbl))
from (values
  ('seller_a', 'business_status', '1'), ('seller_a', 'call_log', '1'), ('seller_a', 'team_tags', '1'),
  ('seller_a', 'business_tags', '1'), ('seller_a', 'call_scripts', '1'), ('seller_a', 'business_reports', '1'),
  ('seller_a', 'area_assignments', '1'), ('seller_a', 'business_assignments', '1'),
  ('seller_a', 'personal_routes', '1'), ('seller_a', 'alert_subscriptions', '1'), ('seller_a', 'notifications', '1'),
  ('seller_a', 'business_favorites', '1'), ('seller_a', 'team_members', '2'), ('seller_a', 'teams', '1'),
  ('seller_a', 'gemi_radars', '1'), ('seller_a', 'do_not_call', '0'), ('seller_a', 'business_submissions', '0'),
  ('owner_a', 'personal_routes', '0'), ('owner_a', 'notifications', '0'), ('owner_a', 'business_favorites', '0'),
  ('owner_a', 'team_members', '2'), ('owner_a', 'teams', '1'),
  ('outsider', 'business_status', '0'), ('outsider', 'call_log', '0'), ('outsider', 'team_tags', '0'),
  ('outsider', 'business_tags', '0'), ('outsider', 'call_scripts', '0'), ('outsider', 'business_reports', '0'),
  ('outsider', 'area_assignments', '0'), ('outsider', 'business_assignments', '0'),
  ('outsider', 'team_members', '1'), ('outsider', 'businesses', '4'),
  ('anon', 'businesses', 'ERROR 42501'), ('anon', 'business_status', 'ERROR 42501'),
  ('anon', 'team_members', 'ERROR 42501'), ('anon', 'areas', 'ERROR 42501')
) as cases (who, tbl, seen);

-- The rows a member sees are their team's: team a's note, never team b's.
select is(tests.as_user('seller_a', 'select string_agg(notes, $$,$$) from public.business_status'), 'σημείωση a',
          'seller_a reads team a''s status note only');

-- Writes into another team's rows are refused or touch nothing.
select is(tests.as_user(who, sql), result, description)
from (values
  ('seller_a', format('insert into public.business_status (business_id, team_id, status) values (%s, %s, $$client$$) returning 1',
                      tests.b('athens_bakery'), tests.t('b')), 'ERROR 42501', 'status row for another team refused'),
  ('seller_a', format('insert into public.business_status (business_id, team_id, status) values (%s, %s, $$client$$) returning 1',
                      tests.b('athens_bakery'), tests.t('a')), '1', 'status row for the own team written'),
  ('seller_a', format('with w as (update public.business_status set notes = $$x$$ where team_id = %s returning 1) select count(*) from w',
                      tests.t('b')), '0', 'update of another team''s status touches nothing'),
  ('seller_a', format('with w as (update public.business_status set team_id = %s where team_id = %s returning 1) select count(*) from w',
                      tests.t('b'), tests.t('a')), 'ERROR 42501', 'a status row cannot move to another team'),
  ('seller_a', format('insert into public.call_log (business_id, team_id) values (%s, %s) returning 1',
                      tests.b('athens_cafe'), tests.t('b')), 'ERROR 42501', 'call logged for another team refused'),
  ('seller_a', format('insert into public.call_log (business_id, team_id) values (%s, %s) returning 1',
                      tests.b('athens_cafe'), tests.t('a')), '1', 'call logged for the own team'),
  ('seller_a', format('with w as (update public.call_log set note = $$x$$ where team_id = %s returning 1) select count(*) from w',
                      tests.t('b')), '0', 'another team''s call untouched'),
  ('seller_a', format('insert into public.business_tags (business_id, tag_id, team_id) select %s, id, %s from public.team_tags limit 1 returning 1',
                      tests.b('athens_bakery'), tests.t('a')), '1', 'own tag on a business'),
  ('seller_a', format('insert into public.business_tags (business_id, tag_id, team_id) values (%s, (select id from public.team_tags where name = $$VIP b$$), %s) returning 1',
                      tests.b('athens_bakery'), tests.t('a')), 'ERROR 42501', 'another team''s tag cannot be used'),
  ('seller_a', format('with w as (delete from public.business_tags where team_id = %s returning 1) select count(*) from w',
                      tests.t('b')), '0', 'another team''s tags stay'),
  ('seller_a', format('insert into public.team_tags (team_id, name) values (%s, $$Νέα$$) returning 1', tests.t('a')),
   'ERROR 42501', 'a seller cannot create tags'),
  ('owner_a', format('insert into public.team_tags (team_id, name) values (%s, $$Νέα$$) returning 1', tests.t('a')),
   '1', 'the owner creates tags'),
  ('owner_a', format('insert into public.team_tags (team_id, name) values (%s, $$Νέα$$) returning 1', tests.t('b')),
   'ERROR 42501', 'an owner cannot create another team''s tags'),
  ('seller_a', format('with w as (delete from public.call_scripts where team_id = %s returning 1) select count(*) from w',
                      tests.t('a')), '0', 'a seller cannot remove scripts'),
  ('owner_a', format('with w as (delete from public.call_scripts where team_id = %s returning 1) select count(*) from w',
                     tests.t('a')), '1', 'the owner removes scripts'),
  ('owner_a', format('insert into public.area_assignments (member_id, area_id) values (%s, %L) returning 1',
                     tests.m('seller_b'), '10000000-0000-4000-8000-000000000002'), 'ERROR 42501', 'no assignments in another team'),
  ('owner_a', format('insert into public.area_assignments (member_id, area_id) select id, %L from public.team_members where user_id = %s returning 1',
                     '10000000-0000-4000-8000-000000000002', tests.p('seller_a')), '1', 'the owner assigns areas'),
  ('seller_a', format('insert into public.area_assignments (member_id, area_id) select id, %L from public.team_members where user_id = %s returning 1',
                      '10000000-0000-4000-8000-000000000002', tests.p('seller_a')), 'ERROR 42501', 'a seller cannot assign areas'),
  ('seller_a', format('insert into public.business_reports (team_id, business_id, kind) values (%s, %s, $$other$$) returning 1',
                      tests.t('b'), tests.b('athens_cafe')), 'ERROR 42501', 'no reports for another team'),
  ('seller_a', format('insert into public.personal_routes (user_id, team_id, route_day) values (%s, %s, current_date + 1) returning 1',
                      tests.p('seller_b'), tests.t('b')), 'ERROR 42501', 'no routes for another user'),
  ('seller_a', format('insert into public.alert_subscriptions (team_id) values (%s) returning 1', tests.t('b')),
   'ERROR 42501', 'no alerts in another team'),
  ('seller_a', 'with w as (update public.notifications set read_at = now() returning 1) select count(*) from w',
   '1', 'own notifications marked read'),
  ('seller_a', 'with w as (update public.notifications set business_id = business_id returning 1) select count(*) from w',
   'ERROR 42501', 'only the read time of a notification changes'),
  ('seller_a', format('insert into public.business_favorites (user_id, business_id) values (%s, %s) returning 1',
                      tests.p('seller_b'), tests.b('athens_bakery')), 'ERROR 42501', 'no favourites for another user'),
  ('seller_a', 'with w as (update public.businesses set name = $$x$$ returning 1) select count(*) from w',
   'ERROR 42501', 'the catalogue is read-only'),
  ('outsider', format('insert into public.business_status (business_id, team_id) values (%s, %s) returning 1',
                      tests.b('athens_cafe'), tests.t('a')), 'ERROR 42501', 'an outsider writes no team''s status')
) as cases (who, sql, result, description);

-- Procedures answer from the caller's team only.
select is(tests.as_user(who, sql), result, description)
from (values
  ('seller_a', format('select count(*) from public.business_history(%s)', tests.b('athens_cafe')), '2',
   'history: team a''s call and status change'),
  ('outsider', format('select count(*) from public.business_history(%s)', tests.b('athens_cafe')), '0',
   'history: nothing of other teams'),
  ('seller_a', format('select status from public.business_pins(37.9, 23.6, 38.1, 23.8) where id = %s',
                      tests.b('athens_cafe')), 'client', 'pins carry the own team''s status'),
  ('outsider', format('select status from public.business_pins(37.9, 23.6, 38.1, 23.8) where id = %s',
                      tests.b('athens_cafe')), 'open', 'pins of another team''s client are open for an outsider'),
  ('seller_b', format('select (public.business_by_id(%s)) ->> $$notes$$', tests.b('athens_cafe')), 'σημείωση b',
   'a business card carries the own team''s note'),
  ('seller_a', 'select count(*) from public.business_assignments_view(false)', '1', 'assignments of the own team'),
  ('seller_a', 'select count(*) from public.team_member_stats()', '2', 'member statistics of the own team'),
  ('seller_a', 'select sum(deals) from public.team_pipeline()', 'null', 'pipeline of the own team (no deals)'),
  ('seller_a', format('select count(*) from public.undo_business_change(%s, %s, $${"notes": "σημείωση b"}$$, $${"notes": null}$$) where undo_business_change',
                      tests.b('athens_cafe'), tests.t('b')), '0', 'undo in another team changes nothing'),
  ('anon', 'select public.database_ping()', 'true', 'the reachability check answers before sign-in'),
  ('anon', 'select public.my_day()', 'ERROR 42501', 'procedures need a signed-in user')
) as cases (who, sql, result, description);

-- A member of two teams works in the one joined last and sees its rows only.
insert into public.team_members (team_id, user_id, display_name, created_at)
select t.id, p.id, 'owner_b', now() + interval '1 minute' from tests.teams t, tests.people p
where t.name = 'a' and p.name = 'owner_b';
select is(tests.as_user('owner_b', format('select string_agg(%I, $$,$$) from public.%I', col, tbl)), seen,
          format('after joining team a, owner_b sees %s of team a only', tbl))
from (values ('team_tags', 'name', 'VIP a'), ('call_scripts', 'body', 'Καλημέρα a'),
             ('business_status', 'notes', 'σημείωση a')) as cases (tbl, col, seen);
select is(tests.as_user('owner_b', 'select count(*) from public.team_members where user_id = auth.uid()'), '2',
          'owner_b still sees both own memberships');

select * from finish();
rollback;
